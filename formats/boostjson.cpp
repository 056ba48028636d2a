// Boost.JSON's compiled part, built into the companion: the header-only form, so nothing but
// the headers is needed at run time.
#include <boost/json/src.hpp>
