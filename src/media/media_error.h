#pragma once
// The error every operation of the video file layer raises; its text is shown to the user.
#include <QString>
#include <stdexcept>

class MediaError : public std::runtime_error
{
public:
    explicit MediaError(const QString &message)
        : std::runtime_error(message.toStdString())
        , text(message)
    {}
    QString message() const { return text; }

private:
    QString text;
};
