#pragma once
// A still picture laid over the live picture of the video area, letterboxed like it: shows the
// frames of paused frame steps that are decoded in the process.
#include <QImage>
#include <QWidget>

class StillFrameView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StillFrameView)

public:
    // Covers the whole of `parent` and follows its size.
    explicit StillFrameView(QWidget *parent);

    // A new picture is the frame asked for: it carries no busy mark.
    void set_picture(const QImage &picture);
    const QImage &picture() const { return shown; }
    // Where the picture is drawn inside the view: the largest rectangle with its proportions.
    QRect picture_rect() const;
    // The picture under it is on its way (see VideoSurface::set_busy): the still says so too,
    // until the next picture comes.
    void set_busy_mark(bool shown);
    bool busy_mark_shown() const { return busy_mark_on; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QImage shown;
    bool busy_mark_on = false;
};
