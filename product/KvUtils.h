#pragma once
// What the programs know about the product they accompany: where the main
// backup program keeps its settings.

#include <QString>

// The settings folder of the product: the value IniPath of the key
// "HKCU\Software\Karvel6" (registry.ini in the platform root), else Default
// ("Karvel6/" in every program) when the key or value is missing or empty.
// The result may be relative; it then lies below the application-data folder.
QString GetIniPath(const QString &Default);
