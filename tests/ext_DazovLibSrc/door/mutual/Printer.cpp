// Half of a pair of units that include each other, for the include check to refuse.
#include "Printer.h"

#include "Weigher.h"
