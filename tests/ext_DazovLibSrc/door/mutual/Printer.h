#ifndef PRINTER_H
#define PRINTER_H
#endif
