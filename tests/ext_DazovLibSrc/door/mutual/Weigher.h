#ifndef WEIGHER_H
#define WEIGHER_H
#endif
