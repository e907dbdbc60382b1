#include "ConsoleChannel.h"

#include <QLoggingCategory>

#include <cstdio>
#include <cstring>

namespace MConsoleChannel {

namespace {

constexpr char kDefaultCategory[] = "default";

// The filter the logging rules work through (Qt's own, which applies QT_LOGGING_RULES and
// the configuration files); the program's word on the default category comes after it.
QLoggingCategory::CategoryFilter gRulesFilter = nullptr;

bool isDefaultCategory(const char *name)
{
    return !name || std::strcmp(name, kDefaultCategory) == 0;
}

void keepDefaultCategoryOpen(QLoggingCategory *category)
{
    if (gRulesFilter)
        gRulesFilter(category);
    if (!isDefaultCategory(category->categoryName()))
        return;
    for (const QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
        category->setEnabled(type, true);
}

void writeLine(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // One write per line: a line from the reader thread never lands inside another.
    const QByteArray bytes = line(context, message);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

void take()
{
    qInstallMessageHandler(writeLine);
    // Installing runs the filter over every category there is, and the rules run through
    // it again whenever they change later.
    gRulesFilter = QLoggingCategory::installFilter(keepDefaultCategoryOpen);
}

QByteArray line(const QMessageLogContext &context, const QString &message)
{
    QByteArray bytes;
    if (!isDefaultCategory(context.category))
        bytes = QByteArray(context.category) + ": ";
    return bytes + message.toLocal8Bit() + '\n';
}

} // namespace MConsoleChannel
