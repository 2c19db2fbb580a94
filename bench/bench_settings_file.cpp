// How long reading and writing the settings file take for files far beyond real ones: many
// members, deep nesting and long text, each as large as the reader takes.
#include "bench_support.h"
#include "core/settings_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Builds settings texts of extreme shape in memory and times reading and writing each through one
// file in a temporary folder. The read comes first because it fills the data that the write then
// saves. Each write replaces the file, and the next shape truncates it again.
void measure(const char *name, const QByteArray &content, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(content);
    file.close();
    SettingsData data;
    bench::report_timings(
        QByteArray(QByteArray(name) + " read").constData(),
        5,
        [&] { data = load_config_from(path); },
        44);
    bench::report_timings(
        QByteArray(QByteArray(name) + " write").constData(),
        5,
        [&] { save_config_to(path, data); },
        44);
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QString::fromLatin1(CONFIG_FILE));

    // The leading member lets each added one start with a comma: the first is ', "m0": 0'.
    QByteArray members = R"({"shortcuts": {})";
    for (int i = 0; i < 200000; ++i)
        members += ", \"m" + QByteArray::number(i) + "\": " + QByteArray::number(i);
    members += '}';
    measure("200,000 members", members, path);

    QByteArray deep = R"({"shortcuts": {}, "deep": )";
    // The two levels held back are the outer object and the array around all entries, so the
    // deepest point lies exactly at the limit.
    for (int i = 0; i < 2000; ++i)
        deep += QByteArray(MAX_SETTINGS_DEPTH - 2, '[') + QByteArray(MAX_SETTINGS_DEPTH - 2, ']')
                + ", ";
    // Drops the comma and space after the last entry, which JSON does not allow.
    deep.chop(2);
    deep = deep.replace(R"("deep": )", R"("deep": [)") + "]}";
    measure("2,000 arrays 510 deep", deep, path);

    QByteArray text = R"({"shortcuts": {}, "text": ")";
    // The text around the filler takes 29 bytes, so the 64 held back leave the file 35 bytes under
    // the limit.
    text += QByteArray(MAX_SETTINGS_FILE_BYTES - 64, 'x') + "\"}";
    measure("4 MB of text", text, path);
    return 0;
}
