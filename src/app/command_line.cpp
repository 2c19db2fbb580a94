/*
 * Turns the argument list into a CommandLine and supplies the texts and the path conversion that
 * go with it. Parsing has no failure result: unknown options and extra files end up in the ignored
 * list. The file stays as typed until command_line_file_path makes it an absolute path.
 */
#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QUrl>

namespace {

const char HELP_TEXT[] = "사용법: talontrim [파일]\n"
                         "동영상 하나에서 한 구간을 잘라 MP4 파일로 내보냅니다.\n"
                         "\n"
                         "인수:\n"
                         "  파일           열 동영상 파일 (창에 끌어다 놓은 것처럼 엽니다)\n"
                         "\n"
                         "옵션:\n"
                         "  -h, --help     이 도움말을 보이고 끝냅니다\n"
                         "  -v, --version  버전을 보이고 끝냅니다\n";

} // namespace

CommandLine parse_command_line(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("file"), QString());
    // An unknown option is only noted: the window starts all the same.
    parser.parse(arguments);

    CommandLine result;
    result.help = parser.isSet(help);
    result.version = parser.isSet(version);
    // Qt gives these names without their dashes, so "-platform" is noted as "--platform".
    for (const QString &name : parser.unknownOptionNames())
        result.ignored << QStringLiteral("--") + name;
    const QStringList files = parser.positionalArguments();
    if (!files.isEmpty())
        result.file = files.first();
    // One video is opened at most: for "a.mp4 b.mp4", a.mp4 is the file and b.mp4 is ignored.
    for (qsizetype i = 1; i < files.size(); ++i)
        result.ignored << files.at(i);
    return result;
}

QString command_line_help()
{
    // The Korean text is stored as UTF-8; fromLatin1 would garble it.
    return QString::fromUtf8(HELP_TEXT);
}

QString command_line_version()
{
    return QStringLiteral("TALONTRIM %1\n").arg(QLatin1String(PROGRAM_VERSION));
}

QString command_line_file_path(const QString &argument)
{
    // Plain paths skip QUrl, so a "%" or "#" in a file name is not taken as URL syntax.
    if (argument.startsWith(QLatin1String("file:"))) {
        const QUrl url(argument);
        if (url.isLocalFile())
            return QFileInfo(url.toLocalFile()).absoluteFilePath();
    }
    return QFileInfo(argument).absoluteFilePath();
}
