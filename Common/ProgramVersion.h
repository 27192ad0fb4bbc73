#pragma once

#include <QString>

// The program's version: four numbers, major.minor.release.build ("2.1.0.153").
QString ProgramVersionText();
