#pragma once
// The plain routine of a dialog unit: the unit's one global form is created
// for the call (pointing to it while it runs, so a nested call restores the
// outer one), Run is called on it, and the form is freed again, also when
// Run raises.
//
//     bool EditString(...) { return RunUnitForm(InputStringDialog, [&](auto &d) { return d.Execute(...); }); }

#include <memory>
#include <utility>

template <class TForm, class F>
auto RunUnitForm(TForm *&Global, F &&Run)
{
    struct Restore
    {
        TForm *&global;
        TForm *outer;
        ~Restore() { global = outer; }
    } restore{Global, Global};
    auto form = std::make_unique<TForm>();
    Global = form.get();
    return std::forward<F>(Run)(*form);
}
