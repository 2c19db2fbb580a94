#pragma once
// A fresh temporary folder made the working directory for one test; the old one comes back after.
#include <QDir>
#include <QString>
#include <QTemporaryDir>

class ScratchWorkDir final
{
public:
    ScratchWorkDir()
    {
        if (dir.isValid())
            entered = QDir::setCurrent(dir.path());
    }
    ~ScratchWorkDir() { QDir::setCurrent(previous); }
    ScratchWorkDir(const ScratchWorkDir &) = delete;
    ScratchWorkDir &operator=(const ScratchWorkDir &) = delete;

    bool isValid() const { return entered; }
    QString path() const { return dir.path(); }
    QString filePath(const QString &name) const { return dir.filePath(name); }

private:
    QString previous = QDir::currentPath();
    QTemporaryDir dir;
    bool entered = false;
};
