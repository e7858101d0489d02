#pragma once
// The comparison of two sets of Pocketry's options that the task and
// settings harnesses share.

#include "fuzz/FuzzSupport.h"
#include "pocketry/PocketrySettings.h"

namespace fuzz {

inline void CheckSameOptions(const TPocketryOptions &A, const TPocketryOptions &B)
{
    Check(A.Overwrite == B.Overwrite && A.ArchBit == B.ArchBit && A.Compress == B.Compress
              && A.CompressAsZip == B.CompressAsZip,
          "the copy options read back");
    Check(A.AktNoComp == B.AktNoComp, "the types not to compress read back");
    Check(A.Destination == B.Destination, "the destination reads back");
    Check(A.Filter.Regular() == B.Filter.Regular() && A.Filter.Mode() == B.Filter.Mode()
              && A.Filter.Filter() == B.Filter.Filter(),
          "the filter reads back");
    // What the filter lets pass must not change either.
    for (const char *name : {"a", "a.txt", "IMG_0001.JPG", ".hidden", "x.tar.gz", "a.", "[b]"})
        Check(A.Filter.MatchesFilter(QString::fromLatin1(name)) == B.Filter.MatchesFilter(QString::fromLatin1(name)),
              "the filter selects the same names");
    // A value that could not be read is written back as it stood and is
    // unreadable again; the others read back the same.
    Check(A.UnreadTimeSlot == B.UnreadTimeSlot, "the unread time-slot values are written back as they stood");
    const TTimePeriod &p = A.TmPeriod;
    const TTimePeriod &q = B.TmPeriod;
    auto read = [&A](const char *AKey) { return !A.UnreadTimeSlot.contains(QString::fromLatin1(AKey)); };
    Check(p.Mode == q.Mode && p.Days == q.Days && (!read("DayTime") || p.DayTime == q.DayTime)
              && (!read("DateFrom") || p.Dat1 == q.Dat1) && (!read("DateTo") || p.Dat2 == q.Dat2),
          "the time slot reads back");
}

} // namespace fuzz
