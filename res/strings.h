#pragma once

#include <QString>

// The string table: the texts the program shows, by id. An id with no string gives an empty
// text.
QString loadString(int id);
