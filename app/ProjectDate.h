#ifndef PROJECTDATE_H
#define PROJECTDATE_H

// Build identification of the program, fixed before main() runs.
extern const char *const PROJECT_COMPILE_VERSION;
extern const char *const PROJECT_COMPILE_DATE;
extern const char *const PROJECT_COMPILE_TIME;
extern const int PROJECT_SVN_REVISION;

// The program's title, as the banner, the application name and the system log show it.
extern const char *const APPLICATION_TITLE;
// The board the program is built for, as the banner shows it.
extern const char *const APPLICATION_BUILD_TARGET;

// The start banner of the program (a blank line before "Build for:").
void printStartBanner();
// The same identification in the layout the maker's other programs print.
void printApplicationVersionToConsole();

#endif // PROJECTDATE_H
