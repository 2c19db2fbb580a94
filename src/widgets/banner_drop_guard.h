#pragma once
// Makes the banner a drop area like the picture: a dragged video is accepted and its drop handed
// on by a signal, and the web view never sees a drag, so it never navigates to a dropped file.
#include <QObject>
#include <QString>

class QWidget;

class BannerDropGuard final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BannerDropGuard)

public:
    // Watches area and every widget inside it, also those made later (the web view builds its
    // drawing widget lazily).
    explicit BannerDropGuard(QWidget *area);

signals:
    void video_dropped(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QObject *object);
};
