#pragma once
// Turns a decoded video frame into an RGB image of the size it is shown at, in one pass: the
// YUV planes are sampled straight at the shown size (rotated upright on the way), so a 4K frame
// never becomes a full-size RGB image first.
#include <QImage>
#include <QSize>
#include <QVideoFrame>

// True when scale_video_frame reads this pixel format itself; other formats go through Qt's
// own full-size conversion.
bool frame_scaler_supports(QVideoFrameFormat::PixelFormat format);

// The frame's size as shown: its viewport, swapped for a quarter turn.
QSize upright_frame_size(const QVideoFrame &frame);

// The frame drawn upright into an image of `out_size` (RGB32), stretched to fill it. A null
// image when the frame can't be read or the size is empty.
QImage scale_video_frame(const QVideoFrame &frame, QSize out_size);
