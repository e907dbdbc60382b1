// Half of a pair of units that include each other, for the include check to refuse.
#include "Weigher.h"

#include "Printer.h"
