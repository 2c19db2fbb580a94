// The volume button and slider acting on the window's audio output.
#include "test_main.h"
#include "widgets/white_icon.h"
#include "window/video_cut_app.h"
#include "window_helpers.h"

#include "media/mpv_audio_output.h"
#include <QPushButton>
#include <QSlider>

using window_helpers::controls_of;

namespace {

// QImage equality covers size, format and pixels, so both helpers convert to ARGB32 and this one
// asks for 64 x 64, the size the reference drawing must have as well.
QImage shown_icon(const QPushButton *button)
{
    return button->icon().pixmap(QSize(64, 64)).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage icon_of(const char *shape)
{
    return draw_white_icon(QLatin1String(shape)).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Each test builds its own VideoCutApp, so level and mute state never carry over. The tests act on
// the slider, the button or toggle_mute() and then compare the audio output with what the controls
// show.
class VolumeTest : public QObject
{
    Q_OBJECT

private slots:
    void starts_at_half_level_unmuted()
    {
        VideoCutApp app;
        QCOMPARE(app.audioOutput->volume(), 0.5f);
        QVERIFY(!app.audioOutput->isMuted());
        QCOMPARE(controls_of(app).volumeSlider->value(), 50);
        QCOMPARE(controls_of(app).volumeSlider->minimum(), 0);
        QCOMPARE(controls_of(app).volumeSlider->maximum(), 100);
        QVERIFY(controls_of(app).volumeSlider->isEnabled());
        QCOMPARE(shown_icon(controls_of(app).volumeBtn), icon_of("volume_high"));
        QCOMPARE(controls_of(app).volumeBtn->size(), QSize(30, 30));
        QCOMPARE(controls_of(app).volumeBtn->iconSize(), QSize(20, 20));
        QVERIFY(controls_of(app).volumeBtn->text().isEmpty());
        // The one control that may take focus; the slider must leave keys to the shortcuts.
        QCOMPARE(controls_of(app).volumeBtn->focusPolicy(), QPushButton().focusPolicy());
        QCOMPARE(controls_of(app).volumeSlider->focusPolicy(), Qt::NoFocus);
        QCOMPARE(controls_of(app).volumeSlider->width(), 80);
    }

    void slider_sets_level_and_icon_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<float>("level");
        QTest::addColumn<QString>("shape");
        // Level 0 shows the mute icon although the output is not muted; 1, a level of 0.01,
        // already shows the other one.
        QTest::newRow("silent") << 0 << 0.0f << QStringLiteral("volume_mute");
        QTest::newRow("lowest audible") << 1 << 0.01f << QStringLiteral("volume_high");
        QTest::newRow("half") << 50 << 0.5f << QStringLiteral("volume_high");
        QTest::newRow("full") << 100 << 1.0f << QStringLiteral("volume_high");
    }
    void slider_sets_level_and_icon()
    {
        QFETCH(int, value);
        QFETCH(float, level);
        QFETCH(QString, shape);
        VideoCutApp app;
        // QSlider reports only real changes, and it starts at 50. The "half" row therefore goes
        // 50, 0, 50; for the other rows this call changes nothing and the next one moves the
        // slider.
        controls_of(app).volumeSlider->setValue(value == 50 ? 0
                                                            : 50); // make sure the value changes
        controls_of(app).volumeSlider->setValue(value);
        QCOMPARE(app.audioOutput->volume(), level);
        QVERIFY(!app.audioOutput->isMuted()); // the level never mutes
        QCOMPARE(shown_icon(controls_of(app).volumeBtn), icon_of(qPrintable(shape)));
    }

    void button_mutes_and_unmutes()
    {
        VideoCutApp app;
        app.show();
        // The clicks go through real mouse events, so the window has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QTest::mouseClick(controls_of(app).volumeBtn, Qt::LeftButton);
        QVERIFY(app.audioOutput->isMuted());
        QVERIFY(!controls_of(app).volumeSlider->isEnabled());
        QCOMPARE(shown_icon(controls_of(app).volumeBtn), icon_of("volume_mute"));
        // Muting is a flag apart from the level: 0.5 stays stored, and unmuting needs no slider
        // move to bring it back.
        QCOMPARE(app.audioOutput->volume(), 0.5f);

        QTest::mouseClick(controls_of(app).volumeBtn, Qt::LeftButton);
        QVERIFY(!app.audioOutput->isMuted());
        QVERIFY(controls_of(app).volumeSlider->isEnabled());
        QCOMPARE(shown_icon(controls_of(app).volumeBtn), icon_of("volume_high"));
    }

    // The icon follows the last action. Moving the slider picks it by level, toggling picks it by
    // the mute flag alone, so after unmuting at level 0 the button shows volume_high while the
    // output stays at 0.
    void unmuting_at_level_zero_shows_sound_on()
    {
        VideoCutApp app;
        controls_of(app).volumeSlider->setValue(0);
        QCOMPARE(shown_icon(controls_of(app).volumeBtn), icon_of("volume_mute"));
        // Called directly instead of clicking, so the window need not be shown.
        app.toggle_mute();
        QVERIFY(app.audioOutput->isMuted());
        app.toggle_mute();
        QVERIFY(!app.audioOutput->isMuted());
        QCOMPARE(app.audioOutput->volume(), 0.0f);
        QCOMPARE(shown_icon(controls_of(app).volumeBtn), icon_of("volume_high"));
    }
};

TALONTRIM_TEST_MAIN(VolumeTest)
#include "tst_volume.moc"
