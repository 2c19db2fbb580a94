/*
 * Turns a failed load into a message for the user. The facts are read from disk once;
 * classification then works on those facts and the given reason alone, and the resulting kind
 * selects the sentence shown. The raw reason is kept for the details text.
 */
#include "core/load_failure.h"

#include <QFile>
#include <QFileInfo>

LoadFileFacts read_load_file_facts(const QString &path)
{
    LoadFileFacts facts;
    const QFileInfo info(path);
    facts.exists = !path.isEmpty() && info.exists();
    facts.is_file = facts.exists && info.isFile();
    // A folder or missing path returns here with readable false and size 0, so those defaults say
    // nothing about permission or emptiness.
    if (!facts.is_file)
        return facts;
    facts.size = info.size();
    QFile file(path);
    // Readability is tested by really opening the file, which also yields the bytes for the
    // container check.
    facts.readable = file.open(QIODevice::ReadOnly);
    if (facts.readable)
        facts.head = file.read(512);
    return facts;
}

bool looks_like_video_container(const QByteArray &head)
{
    // A head too short to reach the offset gives an empty slice, which matches no signature.
    const auto starts = [&](const char *magic, int at = 0) {
        return head.mid(at).startsWith(QByteArray(magic));
    };
    // ISO base media (MP4, MOV, M4A, 3GP): a box type right after the first box size.
    static const char *const boxes[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"};
    for (const char *box : boxes) {
        if (starts(box, 4))
            return true;
    }
    if (starts("\x1A\x45\xDF\xA3")) // Matroska, WebM
        return true;
    if (starts("RIFF") && starts("AVI ", 8)) // AVI
        return true;
    if (starts("FLV"))
        return true;
    if (starts("\x30\x26\xB2\x75\x8E\x66\xCF\x11")) // ASF: WMV, WMA
        return true;
    // The length is passed explicitly because this signature starts with zero bytes; read as a C
    // string it would be empty and match every file.
    if (head.size() >= 4 && head.startsWith(QByteArray("\x00\x00\x01\xBA", 4))) // MPEG-PS
        return true;
    // One 0x47 is just the letter G, so a second one a packet length (188 bytes) later is required
    // too.
    if (head.size() > 188 && head.at(0) == 0x47 && head.at(188) == 0x47) // MPEG-TS packets
        return true;
    return starts("OggS");
}

LoadFailureKind classify_load_failure(const LoadFileFacts &facts, const QString &reason)
{
    // The order matters: a missing file also has readable false and size 0, so testing those first
    // would report the wrong cause.
    if (!facts.exists)
        return LoadFailureKind::Missing;
    if (!facts.is_file)
        return LoadFailureKind::NotAFile;
    if (!facts.readable)
        return LoadFailureKind::NoPermission;
    if (facts.size == 0)
        return LoadFailureKind::Empty;
    // Tested before the signature, since a sound-only MP4 also starts like a container and would
    // otherwise count as damaged.
    if (reason.contains(QLatin1String("no video stream"), Qt::CaseInsensitive)
        || reason.contains(QStringLiteral("동영상 스트림이 없는")))
        return LoadFailureKind::AudioOnly;
    if (looks_like_video_container(facts.head))
        return LoadFailureKind::Damaged;
    return LoadFailureKind::NotAVideo;
}

QString load_failure_sentence(LoadFailureKind kind)
{
    switch (kind) {
    case LoadFailureKind::Missing:
        return QStringLiteral("파일이 없습니다. 옮겨졌거나 이름이 바뀌었을 수 있습니다.");
    case LoadFailureKind::NotAFile:
        return QStringLiteral("폴더이거나 일반 파일이 아닙니다. 동영상 파일을 골라 주세요.");
    case LoadFailureKind::NoPermission:
        return QStringLiteral("파일을 읽을 권한이 없습니다.");
    case LoadFailureKind::Empty:
        return QStringLiteral("빈 파일입니다. 내용이 없습니다.");
    case LoadFailureKind::AudioOnly:
        return QStringLiteral("소리만 들어 있고 영상이 없는 파일입니다.");
    case LoadFailureKind::Damaged:
        return QStringLiteral("파일이 손상되었거나 끝까지 저장되지 않았습니다.");
    case LoadFailureKind::NotAVideo:
        break;
    }
    return QStringLiteral("동영상 파일이 아니거나 읽을 수 없는 형식입니다.");
}

LoadFailureMessage
load_failure_message(const QString &path, LoadFailureKind kind, const QString &reason)
{
    LoadFailureMessage message;
    message.title = QStringLiteral("동영상을 열 수 없음");
    const QString name = QFileInfo(path).fileName();
    // A path ending in a slash has no file name, so the whole path is shown instead.
    message.text = QStringLiteral("'%1' 파일을 열 수 없습니다.").arg(name.isEmpty() ? path : name);
    message.informative
        = load_failure_sentence(kind) + QStringLiteral("\n다른 파일을 열어 주세요.");
    // Both values go in through one arg call, so a "%2" inside the path is not replaced by the
    // reason.
    message.details = QStringLiteral("경로: %1\n원인: %2").arg(path, reason);
    return message;
}
