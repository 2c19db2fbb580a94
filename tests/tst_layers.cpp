// The source folders are layers: each includes only the layers below it, and no folder includes one
// that includes it back. Read from the includes themselves, so a new upward include fails here
// even where the build's include roots are shared (a set-up without links).
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

// Folder → the folders its files include (their first path part), each with one file that does.
using IncludeGraph = QMap<QString, QMap<QString, QString>>;

// The layers from the bottom: a folder may include only folders of a lower rank.
const QMap<QString, int> LAYER_RANK = {
    {QStringLiteral("core"), 0},
    {QStringLiteral("media"), 1},
    {QStringLiteral("widgets"), 1},
    {QStringLiteral("window"), 2},
    {QStringLiteral("app"), 3},
};

IncludeGraph include_graph(const QString &source_root)
{
    static const QRegularExpression include_line(
        QStringLiteral("^\\s*#\\s*include\\s*\"([A-Za-z0-9_]+)/[^\"]+\""),
        QRegularExpression::MultilineOption);
    IncludeGraph graph;
    const QDir root(source_root);
    const QStringList folders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &folder : folders) {
        graph[folder];
        QDirIterator files(root.filePath(folder),
                           {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                           QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            auto matches = include_line.globalMatch(text);
            while (matches.hasNext()) {
                const QString target = matches.next().captured(1);
                if (target != folder && folders.contains(target) && !graph[folder].contains(target))
                    graph[folder][target] = root.relativeFilePath(path);
            }
        }
    }
    return graph;
}

// Every cycle of folders, each as "a → b → a", found from each folder in name order.
QStringList folder_cycles(const IncludeGraph &graph)
{
    QStringList cycles;
    QSet<QString> reported;
    for (auto start = graph.cbegin(); start != graph.cend(); ++start) {
        // Depth first along the includes, keeping the path; a step back onto the start closes a
        // cycle.
        QStringList path = {start.key()};
        std::function<void(const QString &)> walk = [&](const QString &folder) {
            for (const QString &next : graph.value(folder).keys()) {
                if (next == start.key()) {
                    QStringList members = path;
                    members.sort();
                    const QString key = members.join(QLatin1Char(','));
                    if (!reported.contains(key)) {
                        reported.insert(key);
                        cycles << (path + QStringList{next}).join(QStringLiteral(" → "));
                    }
                } else if (!path.contains(next)) {
                    path << next;
                    walk(next);
                    path.removeLast();
                }
            }
        };
        walk(start.key());
    }
    return cycles;
}

// Every include of a folder of the same or a higher layer, and every folder that is no layer,
// each with a file that shows it.
QStringList upward_includes(const IncludeGraph &graph)
{
    QStringList faults;
    for (auto folder = graph.cbegin(); folder != graph.cend(); ++folder) {
        if (!LAYER_RANK.contains(folder.key())) {
            faults << QStringLiteral("%1/ is in no layer").arg(folder.key());
            continue;
        }
        for (auto target = folder->cbegin(); target != folder->cend(); ++target) {
            if (LAYER_RANK.value(target.key(), 99) >= LAYER_RANK.value(folder.key()))
                faults << QStringLiteral("%1 includes %2/").arg(target.value(), target.key());
        }
    }
    return faults;
}

void write_file(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

class LayersTest : public QObject
{
    Q_OBJECT

private slots:
    void the_sources_keep_their_layers()
    {
        const IncludeGraph graph = include_graph(QStringLiteral(TALONTRIM_SOURCE_DIR "/src"));
        QVERIFY(graph.contains(QStringLiteral("core")));
        QVERIFY(graph.value(QStringLiteral("window")).contains(QStringLiteral("media")));
        const QStringList cycles = folder_cycles(graph);
        QVERIFY2(cycles.isEmpty(), qPrintable(cycles.join(QLatin1Char('\n'))));
        const QStringList upward = upward_includes(graph);
        QVERIFY2(upward.isEmpty(), qPrintable(upward.join(QLatin1Char('\n'))));
    }

    // The check itself, on small trees: what it must find and what it must let pass.
    void finds_what_breaks_the_layers_data()
    {
        QTest::addColumn<QStringList>("files"); // "folder/file: included folder/header" each
        QTest::addColumn<QStringList>("cycles");
        QTest::addColumn<QStringList>("upward");
        QTest::newRow("downward only") << QStringList{QStringLiteral("window/a.cpp: media/b.h"),
                                                      QStringLiteral("media/b.h: core/c.h"),
                                                      QStringLiteral("app/main.cpp: window/a.h")}
                                       << QStringList() << QStringList();
        QTest::newRow("a planted upward include")
            << QStringList{QStringLiteral("window/a.cpp: media/b.h"),
                           QStringLiteral("core/c.cpp: window/a.h")}
            << QStringList() << QStringList{QStringLiteral("core/c.cpp includes window/")};
        QTest::newRow("a cycle through three folders")
            << QStringList{QStringLiteral("app/a.cpp: window/b.h"),
                           QStringLiteral("window/b.cpp: core/c.h"),
                           QStringLiteral("core/c.cpp: app/a.h")}
            << QStringList{QStringLiteral("app → window → core → app")}
            << QStringList{QStringLiteral("core/c.cpp includes app/")};
        QTest::newRow("two layers of one rank")
            << QStringList{QStringLiteral("widgets/a.cpp: media/b.h"),
                           QStringLiteral("media/b.cpp: core/c.h")}
            << QStringList() << QStringList{QStringLiteral("widgets/a.cpp includes media/")};
        QTest::newRow("a folder in no layer")
            << QStringList{QStringLiteral("extras/a.cpp: core/c.h")} << QStringList()
            << QStringList{QStringLiteral("extras/ is in no layer")};
        QTest::newRow("system and own-folder includes are no edges")
            << QStringList{QStringLiteral("core/a.cpp: core/b.h"),
                           QStringLiteral("core/b.cpp: libavformat/avformat.h")}
            << QStringList() << QStringList();
    }
    void finds_what_breaks_the_layers()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, cycles);
        QFETCH(QStringList, upward);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        for (const QString &line : files) {
            const QStringList parts = line.split(QStringLiteral(": "));
            write_file(root.filePath(parts[0]),
                       QByteArrayLiteral("#include <QString>\n#include \"") + parts[1].toUtf8()
                           + QByteArrayLiteral("\"\n"));
        }
        const IncludeGraph graph = include_graph(root.path());
        QCOMPARE(folder_cycles(graph), cycles);
        QCOMPARE(upward_includes(graph), upward);
    }
};

QTEST_GUILESS_MAIN(LayersTest)
#include "tst_layers.moc"
