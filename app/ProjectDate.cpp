#include "ProjectDate.h"

#include <QString>

#include <cstdio>

const char *const PROJECT_COMPILE_VERSION = "0.0.0.2";
const char *const PROJECT_COMPILE_DATE = "26.04.2021";
const char *const PROJECT_COMPILE_TIME = "12:51";
const int PROJECT_SVN_REVISION = 3702;

const char *const APPLICATION_TITLE = "Q6 serial number fixer (version 2).";
const char *const APPLICATION_BUILD_TARGET = "ARM linux";

namespace {

void printIdentification(const char *format)
{
    std::fprintf(stderr, format, APPLICATION_TITLE,
                 QString::fromLatin1(PROJECT_COMPILE_VERSION).toLocal8Bit().constData(),
                 PROJECT_SVN_REVISION,
                 QString::fromLatin1(PROJECT_COMPILE_DATE).toLocal8Bit().constData(),
                 QString::fromLatin1(PROJECT_COMPILE_TIME).toLocal8Bit().constData(),
                 APPLICATION_BUILD_TARGET);
}

} // namespace

void printStartBanner()
{
    printIdentification("%s\nVersion:      %s\nRevision:     %d\nCompile date: %s\n"
                        "Compile time: %s\n\nBuild for: %s\n\n");
}

void printApplicationVersionToConsole()
{
    printIdentification("%s\nVersion:      %s\nRevision:     %d\nCompile date: %s\n"
                        "Compile time: %s\nBuild for:    %s\n\n");
}
