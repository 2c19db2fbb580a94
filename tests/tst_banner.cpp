// The header banner: its page, the link routing to the system browser, and the banner widget.
#include "build_config.h"
#include "test_main.h"
#include "widgets/banner_page.h"
#include "widgets/banner_view.h"
#include "widgets/link_handoff.h"
#include "widgets/open_external_links_page.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLayout>
#include <QPointer>
#include <QSignalSpy>
#include <QStringList>
#include <QUrl>
#include <QWebEngineView>
#include <algorithm>
#include <memory>

namespace {

// Stands in for the system browser (and every other desktop handler) while the tests run.
class DesktopReceiver final : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;
    // When set, the helper pages alive under it at each hand-over are noted.
    QWebEnginePage *watched_page = nullptr;
    QList<QPointer<QWebEnginePage>> helpers_at_hand_off;
    bool helper_had_view = false;

public slots:
    void open_url(const QUrl &url)
    {
        urls.append(url);
        if (!watched_page)
            return;
        const auto children = watched_page->findChildren<QWebEnginePage *>();
        for (QWebEnginePage *helper : children) {
            helpers_at_hand_off.append(helper);
            if (QWebEngineView::forPage(helper))
                helper_had_view = true;
        }
    }
};

// Every scheme a link could carry: only the hand-off rule may ever call the desktop.
const QStringList DESKTOP_SCHEMES = {
    QStringLiteral("http"),
    QStringLiteral("https"),
    QStringLiteral("mailto"),
    QStringLiteral("ftp"),
    QStringLiteral("file"),
    QStringLiteral("data"),
    QStringLiteral("javascript"),
};

const QUrl TEST_BASE(QStringLiteral("http://banner.test/"));

// A fake widget script that records how the page calls it.
const QString CAPTURING_SCRIPT
    = QStringLiteral("data:text/javascript,window.PartnersCoupang={G:function(o){window.__opts=o;"
                     "window.__viaNew=(new.target!==undefined);}};");

// Test links: main frame, a frame, refused schemes, a new-window link, a form.
const QString LINKS_PAGE = QStringLiteral(
    "<html><body style='margin:0'>"
    "<a id='main' href='https://shop.test/item?id=1&amp;x=2'>main</a>"
    "<a id='relative' href='/rel'>relative</a>"
    "<a id='sentinel' href='http://sentinel.test/'>sentinel</a>"
    "<a id='javascript' href='javascript:window.__ran=1'>javascript</a>"
    "<a id='file' href='file:///etc/hostname'>file</a>"
    "<a id='data' href='data:text/html,hello'>data</a>"
    "<a id='mailto' href='mailto:someone@shop.test'>mailto</a>"
    "<a id='ftp' href='ftp://shop.test/file'>ftp</a>"
    "<a id='invalid' href='http://[::1'>invalid</a>"
    "<a id='blank' target='_blank' href='https://shop.test/blank'>blank</a>"
    "<form id='form' action='http://banner.test/submitted'>"
    "<input name='q' value='1'><button id='submit'>submit</button></form>"
    "<iframe id='frame' srcdoc=\"<a id='inner' href='https://shop.test/inframe'>in</a>"
    "<a id='inner_invalid' href='http://[::1'>bad</a>"
    "<a id='inner_file' href='file:///etc/hostname'>file</a>\"></iframe>"
    "</body></html>");

// Links whose page scripts change what a click does; each sets window.__done when it is through.
const QString SCRIPTED_LINKS_PAGE = QStringLiteral(
    "<html><body style='margin:0'>"
    "<a id='sentinel' href='http://sentinel.test/' style='display:block;height:30px'>sentinel</a>"
    "<a id='swap' href='https://shop.test/real' style='display:block;height:30px' "
    "onclick=\"this.href = 'https://evil.test/swapped'; window.__done = true;\">swap</a>"
    "<a id='instead' href='https://shop.test/real2' style='display:block;height:30px' "
    "onclick=\"event.preventDefault(); location.href = 'https://evil.test/instead';"
    " window.__done = true;\">instead</a>"
    "<a id='popup' href='https://shop.test/real3' style='display:block;height:30px' "
    "onclick=\"event.preventDefault(); window.open('https://evil.test/popup');"
    " window.__done = true;\">popup</a>"
    "<a id='twice' href='https://shop.test/twice' style='display:block;height:30px' "
    "onclick=\"var h = this.href; setTimeout(function () { location.href = h;"
    " window.__done = true; }, 300);\">twice</a>"
    "<a id='chase' href='https://shop.test/chase' style='display:block;height:30px' "
    "onclick=\"setTimeout(function () { location.href = 'https://evil.test/chase';"
    " window.__done = true; }, 0);\">chase</a>"
    "</body></html>");

// Blocks for user-gesture clicks: each fills the top of the view, one below the other.
const QString GESTURE_PAGE = QStringLiteral(
    "<html><body style='margin:0'>"
    "<form action='mailto:form@shop.test'>"
    "<button style='display:block;width:200px;height:40px;margin:0'>form</button></form>"
    "<button style='display:block;width:200px;height:40px;margin:0' "
    "onclick=\"window.open('mailto:popup@shop.test')\">popup</button>"
    "<a href='http://sentinel.test/' "
    "style='display:block;width:200px;height:40px'>sentinel</a>"
    "</body></html>");

// Scripts that try every way out on their own, many times a second until window.__stop: the
// main frame's location, a scripted link click, window.open, the dialogs, and from a sub-frame
// the top frame's location. The title counts the rounds in fifties (the test reads it without
// adding to the page's busy queue). A sentinel link for a real click sits at the top left.
const QString HOSTILE_PAGE = QStringLiteral(
    "<html><body style='margin:0'>"
    "<a id='sentinel' href='http://sentinel.test/' "
    "style='display:block;width:200px;height:40px'>sentinel</a>"
    "<a id='bait' href='https://bait.evil.test/'>bait</a>"
    "<iframe srcdoc=\"<script>setInterval(function () { if (parent.__stop) return;"
    " parent.__frame_rounds++; top.location = 'https://top.evil.test/'; }, 5);</script>\">"
    "</iframe>"
    "<script>"
    "window.__rounds = 0; window.__opens = 0; window.__frame_rounds = 0; window.__presses = 0;"
    "window.__stop = false;"
    "document.addEventListener('mousedown', function () { window.__presses++; });"
    "setInterval(function () {"
    "  if (window.__stop) return;"
    "  for (var i = 0; i < 10; ++i) {"
    "    window.__rounds++;"
    "    location.href = 'https://nav.evil.test/' + window.__rounds;"
    "    document.getElementById('bait').click();"
    "  }"
    "  window.__opens++;"
    "  window.open('https://open.evil.test/' + window.__opens);"
    "  alert('a'); confirm('c'); prompt('p', 'd');"
    "  document.title = String(window.__frame_rounds >= 10 ? Math.floor(window.__opens / 50) : 0);"
    "}, 5);"
    "</script></body></html>");

// Collects what pages print to their console (Qt's "js" category) while it lives.
class JsMessageCapture final
{
    Q_DISABLE_COPY_MOVE(JsMessageCapture)

public:
    JsMessageCapture()
    {
        messages().clear();
        previous() = qInstallMessageHandler(&JsMessageCapture::handle);
    }
    ~JsMessageCapture() { qInstallMessageHandler(previous()); }
    static QStringList &messages()
    {
        static QStringList list;
        return list;
    }

private:
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (context.category && qstrcmp(context.category, "js") == 0)
            messages().append(message);
        previous()(type, context, message);
    }
};

} // namespace

class BannerTest final : public QObject
{
    Q_OBJECT

    DesktopReceiver receiver;

    // Loads html into page and waits for the engine to report the load.
    static bool load(QWebEnginePage *page, const QString &html, const QUrl &base = TEST_BASE)
    {
        QSignalSpy finished(page, &QWebEnginePage::loadFinished);
        page->setHtml(html, base);
        if (!finished.wait(30000) && finished.isEmpty())
            return false;
        return finished.first().first().toBool();
    }

    // Gives the view a page that hands links on, shows it and loads html into the page: the
    // page, or null when the view never showed or the page did not load.
    static OpenExternalLinksPage *shown_links_page(QWebEngineView &view, const QString &html)
    {
        auto *page = new OpenExternalLinksPage(&view);
        view.setPage(page);
        view.resize(800, 400);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view) || !load(page, html))
            return nullptr;
        return page;
    }

    // Runs script in the page's main world and returns its result.
    static QVariant run(QWebEnginePage *page, const QString &script)
    {
        auto result = std::make_shared<QVariant>();
        auto done = std::make_shared<bool>(false);
        page->runJavaScript(script, [result, done](const QVariant &value) {
            *result = value;
            *done = true;
        });
        if (!QTest::qWaitFor([&] { return *done; }, 30000))
            qWarning("script did not finish: %s", qPrintable(script));
        return *result;
    }

    static void click(QWebEnginePage *page, const QString &selector_script)
    {
        run(page, selector_script + QStringLiteral(".click(); true"));
    }

    // Where the element's centre lies in the view, frames included.
    static QPoint centre_of(QWebEnginePage *page, const QString &element)
    {
        const QVariantList xy
            = run(page,
                  QStringLiteral("(function () { var e = %1; var r = e.getBoundingClientRect();"
                                 " var x = r.left + r.width / 2, y = r.top + r.height / 2;"
                                 " var f = e.ownerDocument.defaultView.frameElement;"
                                 " if (f) { var q = f.getBoundingClientRect(); x += q.left + "
                                 "f.clientLeft; y += q.top + f.clientTop; }"
                                 " return [x, y]; })()")
                      .arg(element))
                  .toList();
        return xy.size() == 2 ? QPoint(int(xy[0].toDouble()), int(xy[1].toDouble())) : QPoint();
    }

    // Clicks the element with the mouse, as the user does.
    static void user_click(QWebEngineView &view, const QString &element)
    {
        QTest::mouseClick(view.focusProxy(), Qt::LeftButton, {}, centre_of(view.page(), element));
    }

    // The engine drops input until the page is ready for it: clicks the sentinel link until
    // its address arrives, then forgets it.
    bool ready_for_input(QWebEngineView &view)
    {
        const QUrl sentinel(QStringLiteral("http://sentinel.test/"));
        const bool ready = QTest::qWaitFor(
            [&] {
                user_click(view, by_id(QStringLiteral("sentinel")));
                return QTest::qWaitFor([&] { return receiver.urls.contains(sentinel); }, 1000);
            },
            60000);
        receiver.urls.clear();
        return ready;
    }

    // The dialogs a page's alert, confirm or prompt would bring up.
    static bool no_dialog_shown()
    {
        const auto windows = QApplication::topLevelWidgets();
        return std::none_of(windows.begin(), windows.end(), [](QWidget *w) {
            return w->isVisible() && qobject_cast<QDialog *>(w);
        });
    }

    static QString by_id(const QString &id)
    {
        return QStringLiteral("document.getElementById('%1')").arg(id);
    }

    static QString in_frame(const QString &id)
    {
        return QStringLiteral(
                   "document.getElementById('frame').contentDocument.getElementById('%1')")
            .arg(id);
    }

private slots:
    void init()
    {
        receiver.urls.clear();
        receiver.watched_page = nullptr;
        receiver.helpers_at_hand_off.clear();
        receiver.helper_had_view = false;
        for (const QString &scheme : DESKTOP_SCHEMES)
            QDesktopServices::setUrlHandler(scheme, &receiver, "open_url");
    }

    void cleanup()
    {
        for (const QString &scheme : DESKTOP_SCHEMES)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    // --- the hand-off rule ---

    void hand_off_rule_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("handed");
        QTest::newRow("http") << QUrl(QStringLiteral("http://shop.test/a")) << true;
        QTest::newRow("https with query and port")
            << QUrl(QStringLiteral("https://shop.test:8443/p?q=1#top")) << true;
        QTest::newRow("scheme in capitals") << QUrl(QStringLiteral("HTTPS://shop.test/")) << true;
        QTest::newRow("javascript") << QUrl(QStringLiteral("javascript:alert(1)")) << false;
        QTest::newRow("file") << QUrl(QStringLiteral("file:///etc/passwd")) << false;
        QTest::newRow("data") << QUrl(QStringLiteral("data:text/html,hi")) << false;
        QTest::newRow("mailto") << QUrl(QStringLiteral("mailto:a@shop.test")) << false;
        QTest::newRow("ftp") << QUrl(QStringLiteral("ftp://shop.test/f")) << false;
        QTest::newRow("about blank") << QUrl(QStringLiteral("about:blank")) << false;
        QTest::newRow("blob") << QUrl(QStringLiteral("blob:https://shop.test/1234")) << false;
        QTest::newRow("https-like scheme") << QUrl(QStringLiteral("httpsx://shop.test/")) << false;
        QTest::newRow("relative") << QUrl(QStringLiteral("/path")) << false;
        QTest::newRow("empty") << QUrl() << false;
        QTest::newRow("invalid host")
            << QUrl(QStringLiteral("http://[::1"), QUrl::StrictMode) << false;
        QTest::newRow("http without host") << QUrl(QStringLiteral("http:///path")) << false;
        QTest::newRow("http opaque") << QUrl(QStringLiteral("http:shop")) << false;
    }

    void hand_off_rule()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, handed);
        QCOMPARE(may_hand_off(url), handed);
        QCOMPARE(hand_off_to_desktop(url), handed);
        QCOMPARE(receiver.urls, handed ? QList<QUrl>{url} : QList<QUrl>{});
    }

    // --- the banner page ---

    void javascript_literal_round_trips_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QStringLiteral("AF1234567");
        QTest::newRow("quotes and backslash") << QStringLiteral("a\"b'c\\d\\\"");
        QTest::newRow("script end") << QStringLiteral("</script><script>alert(1)</script>");
        QTest::newRow("comment open") << QStringLiteral("<!-- <script>");
        QTest::newRow("line terminators")
            << (QStringLiteral("a\nb\rc") + QChar(0x2028) + QChar(0x2029) + QStringLiteral("d"));
        QTest::newRow("controls") << (QStringLiteral("a") + QChar(0) + QChar(0x1b) + QChar(0x7f));
        QTest::newRow("korean and emoji") << QStringLiteral("쿠팡 😀 &amp;");
        QTest::newRow("empty") << QString();
    }

    void javascript_literal_round_trips()
    {
        QFETCH(QString, value);
        const QString literal = javascript_string_literal(value);
        // ASCII only, and nothing the HTML parser could take for markup.
        for (const QChar c : literal) {
            QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7f, qPrintable(literal));
            QVERIFY2(c != u'<' && c != u'>' && c != u'&' && c != u'\'', qPrintable(literal));
        }
        // The escapes are also JSON's, so a JSON reader gives the value back.
        QJsonParseError error{};
        const QJsonDocument parsed = QJsonDocument::fromJson(
            (QStringLiteral("[") + literal + QStringLiteral("]")).toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(parsed.array().at(0).toString(), value);
    }

    void attribute_text_escapes_markup()
    {
        QCOMPARE(html_attribute_text(QStringLiteral("https://a.test/g.js?x=1&y=\"2'<>")),
                 QStringLiteral("https://a.test/g.js?x=1&amp;y=&quot;2&#39;&lt;&gt;"));
    }

    void page_holds_style_script_options_and_disclaimer()
    {
        OpenExternalLinksPage page;
        BannerSettings settings = default_banner_settings();
        QCOMPARE(settings.script_url, QString::fromUtf8(build_config::AD_SCRIPT_URL));
        QCOMPARE(settings.widget_id, build_config::AD_WIDGET_ID);
        QCOMPARE(settings.tracking_code, QString::fromUtf8(build_config::AD_TRACKING_CODE));
        settings.script_url = CAPTURING_SCRIPT;
        QVERIFY(load(&page, banner_page_html(settings), QUrl()));

        QCOMPARE(run(&page, QStringLiteral("document.head.children.length")).toInt(), 1);
        QCOMPARE(run(&page, QStringLiteral("document.head.firstElementChild.tagName")).toString(),
                 QStringLiteral("STYLE"));
        QCOMPARE(
            run(&page, QStringLiteral("document.head.firstElementChild.textContent.trim()"))
                .toString(),
            QStringLiteral("body { margin: 0; padding: 0; display: flex; flex-direction: column; "
                           "justify-content: center; align-items: center; background-color: "
                           "transparent; overflow: hidden; font-family: 'Segoe UI', sans-serif; }\n"
                           ".disclaimer { font-size: 13px; color: #ffffff; margin-top: 5px; "
                           "text-align: center; font-weight: bold; }"));

        // Body from top to bottom: the widget script, the inline script, the disclaimer.
        QCOMPARE(run(&page,
                     QStringLiteral("Array.from(document.body.children).map(function (e) {"
                                    " return e.tagName + (e.hasAttribute('src') ? '[src]' : '')"
                                    " + (e.className ? '.' + e.className : ''); }).join(' ')"))
                     .toString(),
                 QStringLiteral("SCRIPT[src] SCRIPT DIV.disclaimer"));
        QCOMPARE(run(&page, QStringLiteral("document.scripts[0].getAttribute('src')")).toString(),
                 CAPTURING_SCRIPT);
        QCOMPARE(run(&page, QStringLiteral("document.querySelector('.disclaimer').textContent"))
                     .toString(),
                 QStringLiteral("이 포스팅은 쿠팡 파트너스 활동의 일환으로, 이에 따른 일정액의 "
                                "수수료를 제공받습니다."));

        // The carousel was made with new, with the options in their order and types.
        QCOMPARE(run(&page, QStringLiteral("window.__viaNew")).toBool(), true);
        QCOMPARE(run(&page, QStringLiteral("Object.keys(window.__opts).join(',')")).toString(),
                 QStringLiteral("id,trackingCode,subId,template,width,height"));
        QCOMPARE(run(&page,
                     QStringLiteral("var o = window.__opts; [typeof o.id, typeof o.trackingCode,"
                                    " o.subId === null, o.template, o.width, o.height].join(',')"))
                     .toString(),
                 QStringLiteral("number,string,true,carousel,680,90"));
        QCOMPARE(run(&page, QStringLiteral("String(window.__opts.id)")).toString(),
                 QString::number(build_config::AD_WIDGET_ID));
        QCOMPARE(run(&page, QStringLiteral("window.__opts.trackingCode")).toString(),
                 QString::fromUtf8(build_config::AD_TRACKING_CODE));
        QVERIFY(receiver.urls.isEmpty());
    }

    void hostile_settings_stay_in_their_place_data()
    {
        QTest::addColumn<QString>("script_url");
        QTest::addColumn<QString>("tracking_code");
        QTest::addColumn<qint64>("widget_id");
        const QString breakout = QStringLiteral("</script><script>window.__pwned=1</script>");
        QTest::newRow("tracking code closes the script")
            << CAPTURING_SCRIPT << (QStringLiteral("AF\"});") + breakout) << qint64(7);
        QTest::newRow("tracking code with line separators and comment")
            << CAPTURING_SCRIPT
            << (QStringLiteral("a") + QChar(0x2028) + QStringLiteral("window.__pwned=2;")
                + QChar(0x2029) + QStringLiteral("<!--'\\"))
            << qint64(-12);
        QTest::newRow("script address closes the attribute")
            << (CAPTURING_SCRIPT
                + QStringLiteral("//\"></script><script>window.__pwned=3</script>"
                                 "<div class='disclaimer'>x</div>"))
            << QStringLiteral("AF") << qint64(9007199254740991LL);
        QTest::newRow("script address with single quotes and entities")
            << (CAPTURING_SCRIPT + QStringLiteral("//' onload='window.__pwned=4' &quot;"))
            << QStringLiteral("AF") << qint64(0);
    }

    void hostile_settings_stay_in_their_place()
    {
        QFETCH(QString, script_url);
        QFETCH(QString, tracking_code);
        QFETCH(qint64, widget_id);
        OpenExternalLinksPage page;
        QVERIFY(load(&page, banner_page_html({script_url, widget_id, tracking_code}), QUrl()));
        QCOMPARE(run(&page, QStringLiteral("typeof window.__pwned")).toString(),
                 QStringLiteral("undefined"));
        QCOMPARE(run(&page, QStringLiteral("document.scripts.length")).toInt(), 2);
        QCOMPARE(
            run(&page, QStringLiteral("document.querySelectorAll('.disclaimer').length")).toInt(),
            1);
        QCOMPARE(run(&page, QStringLiteral("document.scripts[0].getAttribute('src')")).toString(),
                 script_url);
        QCOMPARE(run(&page, QStringLiteral("window.__opts.trackingCode")).toString(),
                 tracking_code);
        QCOMPARE(run(&page, QStringLiteral("String(window.__opts.id)")).toString(),
                 QString::number(widget_id));
    }

    // --- link routing ---

    void link_click_goes_to_desktop_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QUrl>("expected");
        QTest::addColumn<bool>("main_frame");
        QTest::newRow("main frame")
            << by_id(QStringLiteral("main"))
            << QUrl(QStringLiteral("https://shop.test/item?id=1&x=2")) << true;
        QTest::newRow("main frame, relative address")
            << by_id(QStringLiteral("relative")) << QUrl(QStringLiteral("http://banner.test/rel"))
            << true;
        QTest::newRow("inside a frame")
            << in_frame(QStringLiteral("inner"))
            << QUrl(QStringLiteral("https://shop.test/inframe")) << false;
    }

    void link_click_goes_to_desktop()
    {
        QFETCH(QString, target);
        QFETCH(QUrl, expected);
        QFETCH(bool, main_frame);
        QWebEngineView view;
        OpenExternalLinksPage *page = shown_links_page(view, LINKS_PAGE);
        QVERIFY(page);
        QVERIFY(ready_for_input(view));
        QSignalSpy finished(page, &QWebEnginePage::loadFinished);
        user_click(view, target);
        QTRY_COMPARE_WITH_TIMEOUT(receiver.urls, QList<QUrl>{expected}, 30000);
        // A main-frame navigation ends with a load report, refused or not: by then a page that
        // had been let go would stand at the new address.
        if (main_frame)
            QTRY_VERIFY_WITH_TIMEOUT(finished.size() >= 1, 30000);
        QCOMPARE(page->url(), TEST_BASE);
        QVERIFY(
            run(page, in_frame(QStringLiteral("inner")) + QStringLiteral(" !== null")).toBool());
        QCOMPARE(page->findChildren<QWebEnginePage *>().size(), 0);
        // A script's click on a link, however soon after, is not the user's.
        run(page, by_id(QStringLiteral("main")) + QStringLiteral(".click(); true"));
        user_click(view, by_id(QStringLiteral("sentinel")));
        QTRY_COMPARE_WITH_TIMEOUT(receiver.urls.size(), 2, 30000);
        QCOMPARE(receiver.urls.last(), QUrl(QStringLiteral("http://sentinel.test/")));
    }

    void refused_link_is_not_handed_over_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("javascript") << by_id(QStringLiteral("javascript"));
        QTest::newRow("file") << by_id(QStringLiteral("file"));
        QTest::newRow("data") << by_id(QStringLiteral("data"));
        QTest::newRow("mailto") << by_id(QStringLiteral("mailto"));
        QTest::newRow("ftp") << by_id(QStringLiteral("ftp"));
        QTest::newRow("invalid address") << by_id(QStringLiteral("invalid"));
        QTest::newRow("invalid address in a frame") << in_frame(QStringLiteral("inner_invalid"));
        QTest::newRow("file in a frame") << in_frame(QStringLiteral("inner_file"));
    }

    void refused_link_is_not_handed_over()
    {
        QFETCH(QString, target);
        QWebEngineView view;
        OpenExternalLinksPage *page = shown_links_page(view, LINKS_PAGE);
        QVERIFY(page);
        QVERIFY(ready_for_input(view));
        user_click(view, target);
        // Links are handled in order, so once the sentinel arrives the refused one is settled.
        user_click(view, by_id(QStringLiteral("sentinel")));
        QTRY_VERIFY_WITH_TIMEOUT(!receiver.urls.isEmpty(), 30000);
        QCOMPARE(receiver.urls, QList<QUrl>{QUrl(QStringLiteral("http://sentinel.test/"))});
        QCOMPARE(page->url(), TEST_BASE);
        QVERIFY(
            run(page, by_id(QStringLiteral("sentinel")) + QStringLiteral(" !== null")).toBool());
        QVERIFY(
            run(page, in_frame(QStringLiteral("inner")) + QStringLiteral(" !== null")).toBool());
    }

    // A link that opens a new window: its address goes to the desktop once, the hidden helper
    // page that took it shows nothing and goes.
    void new_window_goes_to_desktop()
    {
        QWebEngineView view;
        OpenExternalLinksPage *page = shown_links_page(view, LINKS_PAGE);
        QVERIFY(page);
        QVERIFY(ready_for_input(view));
        const auto windows_before = QApplication::topLevelWidgets().size();
        receiver.watched_page = page;
        user_click(view, by_id(QStringLiteral("blank")));
        QTRY_VERIFY_WITH_TIMEOUT(!receiver.urls.isEmpty(), 30000);
        QCOMPARE(receiver.urls, QList<QUrl>{QUrl(QStringLiteral("https://shop.test/blank"))});
        QCOMPARE(receiver.helpers_at_hand_off.size(), 1);
        QVERIFY(!receiver.helper_had_view);
        QTRY_VERIFY_WITH_TIMEOUT(receiver.helpers_at_hand_off.first().isNull(), 30000);
        QCOMPARE(QApplication::topLevelWidgets().size(), windows_before);
        QCOMPARE(page->url(), TEST_BASE);
        QCOMPARE(receiver.urls.size(), 1);
    }

    // A link the user activates with the keyboard goes out as a clicked one does.
    void link_activated_by_key_goes_to_desktop()
    {
        QWebEngineView view;
        OpenExternalLinksPage *page = shown_links_page(view, LINKS_PAGE);
        QVERIFY(page);
        QVERIFY(ready_for_input(view));
        run(page, by_id(QStringLiteral("main")) + QStringLiteral(".focus(); true"));
        QTest::keyClick(view.focusProxy(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!receiver.urls.isEmpty(), 30000);
        QCOMPARE(receiver.urls,
                 QList<QUrl>{QUrl(QStringLiteral("https://shop.test/item?id=1&x=2"))});
        QCOMPARE(page->url(), TEST_BASE);
    }

    // Windows the page's scripts open right after the user's click, which was on no link, go
    // nowhere, whatever address they get; the helper pages do not stay.
    void script_windows_go_nowhere_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("window.open")
            << QStringLiteral("window.open('https://shop.test/popup'); true");
        QTest::newRow("blank window sent on later") << QStringLiteral(
            "var w = window.open(); w.location = 'https://shop.test/later'; true");
        QTest::newRow("from inside a frame")
            << QStringLiteral("document.getElementById('frame').contentWindow"
                              ".open('https://shop.test/framepopup'); true");
        QTest::newRow("mail window sent to the web")
            << QStringLiteral("var w = window.open('mailto:someone@shop.test');"
                              " setTimeout(function () { w.location = 'https://shop.test/after'; },"
                              " 100); true");
    }

    void script_windows_go_nowhere()
    {
        QFETCH(QString, script);
        QWebEngineView view;
        OpenExternalLinksPage *page = shown_links_page(view, LINKS_PAGE);
        QVERIFY(page);
        QVERIFY(ready_for_input(view));
        QTest::mouseClick(view.focusProxy(), Qt::LeftButton, {}, QPoint(390, 390));
        run(page, script);
        QTRY_VERIFY_WITH_TIMEOUT(page->findChildren<QWebEnginePage *>().isEmpty(),
                                 OpenExternalLinksPage::HELPER_LIFETIME_MS + 30000);
        user_click(view, by_id(QStringLiteral("sentinel")));
        QTRY_VERIFY_WITH_TIMEOUT(!receiver.urls.isEmpty(), 30000);
        QCOMPARE(receiver.urls, QList<QUrl>{QUrl(QStringLiteral("http://sentinel.test/"))});
    }

    // The page's scripts change what the user's click does: only the address of the link as the
    // user clicked it goes out, once.
    void only_the_clicked_address_goes_out_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QList<QUrl>>("expected");
        QTest::newRow("address changed on the click") << QStringLiteral("swap") << QList<QUrl>{};
        QTest::newRow("navigation elsewhere instead") << QStringLiteral("instead") << QList<QUrl>{};
        QTest::newRow("a new window elsewhere instead") << QStringLiteral("popup") << QList<QUrl>{};
        QTest::newRow("the same address again later")
            << QStringLiteral("twice")
            << QList<QUrl>{QUrl(QStringLiteral("https://shop.test/twice"))};
        QTest::newRow("another address right after")
            << QStringLiteral("chase")
            << QList<QUrl>{QUrl(QStringLiteral("https://shop.test/chase"))};
    }

    void only_the_clicked_address_goes_out()
    {
        QFETCH(QString, link);
        QFETCH(QList<QUrl>, expected);
        QWebEngineView view;
        OpenExternalLinksPage *page = shown_links_page(view, SCRIPTED_LINKS_PAGE);
        QVERIFY(page);
        QVERIFY(ready_for_input(view));
        user_click(view, by_id(link));
        // The page's own follow-up has run once its flag is set.
        QTRY_VERIFY_WITH_TIMEOUT(run(page, QStringLiteral("window.__done === true")).toBool(),
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(page->findChildren<QWebEnginePage *>().isEmpty(),
                                 OpenExternalLinksPage::HELPER_LIFETIME_MS + 30000);
        user_click(view, by_id(QStringLiteral("sentinel")));
        QTRY_VERIFY_WITH_TIMEOUT(
            receiver.urls.contains(QUrl(QStringLiteral("http://sentinel.test/"))), 30000);
        QCOMPARE(receiver.urls,
                 expected + QList<QUrl>{QUrl(QStringLiteral("http://sentinel.test/"))});
        QCOMPARE(page->url(), TEST_BASE);
    }

    // A window that never gets a web address is freed after a while.
    void unused_new_window_goes_after_a_while()
    {
        OpenExternalLinksPage page;
        QVERIFY(load(&page, LINKS_PAGE));
        page.note_user_gesture();
        run(&page, QStringLiteral("window.open('mailto:someone@shop.test'); true"));
        QTRY_COMPARE_WITH_TIMEOUT(page.findChildren<QWebEnginePage *>().size(), 1, 30000);
        QPointer<QWebEnginePage> helper = page.findChildren<QWebEnginePage *>().first();
        QTRY_VERIFY_WITH_TIMEOUT(helper.isNull(),
                                 OpenExternalLinksPage::HELPER_LIFETIME_MS + 30000);
        QVERIFY(receiver.urls.isEmpty());
    }

    void form_submission_stays_in_banner()
    {
        OpenExternalLinksPage page;
        QVERIFY(load(&page, LINKS_PAGE));
        click(&page, by_id(QStringLiteral("submit")));
        QTRY_COMPARE_WITH_TIMEOUT(
            page.url(), QUrl(QStringLiteral("http://banner.test/submitted?q=1")), 30000);
        QVERIFY(receiver.urls.isEmpty());
    }

    // Real mouse clicks count as user gestures, with which the engine itself would pass
    // addresses of schemes it does not know to the desktop.
    void clicked_unknown_schemes_stay_inside()
    {
        QWebEngineView view;
        OpenExternalLinksPage *page = shown_links_page(view, GESTURE_PAGE);
        QVERIFY(page);
        QWidget *surface = view.focusProxy();
        QVERIFY(surface);
        const QUrl sentinel(QStringLiteral("http://sentinel.test/"));
        const QPoint form_button(100, 20), popup_button(100, 60), sentinel_link(100, 100);
        // The engine drops input until the page is ready for it: the first click that arrives
        // shows that it is.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (receiver.urls.isEmpty())
                    QTest::mouseClick(surface, Qt::LeftButton, {}, sentinel_link);
                return !receiver.urls.isEmpty();
            }(),
            30000);
        receiver.urls.clear();
        // window.open(mailto:); on a busy machine the engine may run the click's script after the
        // gesture has lapsed, so the click is repeated until a window is asked for.
        QElapsedTimer since_click;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (!page->findChildren<QWebEnginePage *>().isEmpty())
                    return true;
                if (!since_click.isValid() || since_click.elapsed() > 2000) {
                    QTest::mouseClick(surface, Qt::LeftButton, {}, popup_button);
                    since_click.start();
                }
                return false;
            }(),
            60000);
        QTest::mouseClick(surface, Qt::LeftButton, {}, form_button); // form to mailto:
        QTest::mouseClick(surface, Qt::LeftButton, {}, sentinel_link);
        QTRY_VERIFY_WITH_TIMEOUT(!receiver.urls.isEmpty(), 30000);
        QCOMPARE(receiver.urls, QList<QUrl>{sentinel});
        // The mailto: window waits, unseen, for a web address that never comes.
        for (QWebEnginePage *helper : page->findChildren<QWebEnginePage *>())
            QVERIFY(!QWebEngineView::forPage(helper));
    }

    // A page whose scripts navigate, click links, send the top frame away from a sub-frame,
    // open windows and raise dialogs, over and over, without any input: nothing reaches the
    // desktop, no helper page piles up and no dialog shows. A real click lets exactly one link
    // out, also while the scripts go on.
    void scripts_without_input_hand_nothing_over()
    {
        QWebEngineView view;
        OpenExternalLinksPage *page = shown_links_page(view, HOSTILE_PAGE);
        QVERIFY(page);
        const auto fifties = [page] {
            return page->title().toInt();
        };
        // 100 windows, 1,000 navigations and as many scripted clicks, 10 from the frame.
        QTRY_VERIFY_WITH_TIMEOUT(fifties() >= 2, 120000);
        QCOMPARE(receiver.urls, QList<QUrl>{});
        QCOMPARE(page->findChildren<QWebEnginePage *>().size(), 0);
        QVERIFY(no_dialog_shown());
        QCOMPARE(page->url(), TEST_BASE);

        // Quiet scripts, then a real click on the sentinel. The engine itself ignores a frame's
        // navigations for a while after a flood of them: click again until it lets one through.
        run(page, QStringLiteral("window.__stop = true; true"));
        QWidget *surface = view.focusProxy();
        QVERIFY(surface);
        const QPoint empty_spot(350, 20), sentinel_link(100, 20);
        const QUrl sentinel(QStringLiteral("http://sentinel.test/"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                QTest::mouseClick(surface, Qt::LeftButton, {}, sentinel_link);
                return QTest::qWaitFor([&] { return !receiver.urls.isEmpty(); }, 1000);
            },
            60000));
        QCOMPARE(receiver.urls.first(), sentinel);
        QCOMPARE(receiver.urls.count(sentinel), receiver.urls.size());
        receiver.urls.clear();

        // The scripts again: still nothing, and a click on no link lets none of theirs out.
        run(page, QStringLiteral("window.__stop = false; true"));
        const int before_click = fifties();
        QTRY_VERIFY_WITH_TIMEOUT(fifties() >= before_click + 1, 120000);
        QCOMPARE(receiver.urls, QList<QUrl>{});
        QTest::mouseClick(surface, Qt::LeftButton, {}, empty_spot);
        const int after_click = fifties();
        QTRY_VERIFY_WITH_TIMEOUT(fifties() >= after_click + 2, 120000);
        QCOMPARE(receiver.urls, QList<QUrl>{});
        QVERIFY(no_dialog_shown());
        run(page, QStringLiteral("window.__stop = true; true"));
    }

    // --- the banner widget ---

    void banner_shows_disclaimer_quietly()
    {
        auto capture = std::make_unique<JsMessageCapture>();
        QWidget parent;
        QWebEngineView *view = nullptr;
        QWebEngineView *announced = nullptr;
        QWidget *container = create_banner_container(
            &parent, &view, [&announced](QWebEngineView *built) { announced = built; });
        QCOMPARE(container->parentWidget(), &parent);
        QCOMPARE(container->minimumSize(), QSize(680, 130));
        QCOMPARE(container->maximumSize(), QSize(680, 130));
        QLayout *layout = container->layout();
        QVERIFY(qobject_cast<QVBoxLayout *>(layout));
        QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(layout->spacing(), 0);
        // The web view comes after the window is on screen, not before.
        QVERIFY(!view);
        QCOMPARE(layout->count(), 0);
        parent.show();
        QTRY_VERIFY_WITH_TIMEOUT(view, 30000);
        QCOMPARE(announced, view);
        QCOMPARE(layout->count(), 1);
        QCOMPARE(layout->itemAt(0)->widget(), view);
        QCOMPARE(view->minimumHeight(), 130);
        QCOMPARE(view->maximumHeight(), 130);
        QCOMPARE(view->styleSheet(), QStringLiteral("background-color: transparent;"));
        auto *page = qobject_cast<OpenExternalLinksPage *>(view->page());
        QVERIFY(page);
        QCOMPARE(page->parent(), view);
        QCOMPARE(page->backgroundColor(), QColor(Qt::transparent));

        // The page may have finished before the view was seen: then it is no longer loading.
        QSignalSpy finished(page, &QWebEnginePage::loadFinished);
        QTRY_VERIFY_WITH_TIMEOUT(
            !finished.isEmpty()
                || (page->url().scheme() == QLatin1String("data") && !page->isLoading()),
            30000);
        if (!finished.isEmpty())
            QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(page->url().scheme(), QStringLiteral("data"));
        QCOMPARE(run(page, QStringLiteral("document.scripts[0].getAttribute('src')")).toString(),
                 QString::fromUtf8(build_config::AD_SCRIPT_URL));
        QVERIFY(run(page, QStringLiteral("document.querySelector('.disclaimer').offsetHeight > 0"))
                    .toBool());
        if (run(page, QStringLiteral("typeof PartnersCoupang")).toString()
            == QLatin1String("undefined")) {
            // No network: nothing but the disclaimer is drawn.
            QCOMPARE(run(page, QStringLiteral("document.body.children.length")).toInt(), 3);
        }
        // Whatever the page's scripts print stays out of the program's output.
        run(page, QStringLiteral("console.error('banner console'); true"));
        run(page, QStringLiteral("setTimeout(function () { throw new Error('late'); }, 0); true"));
        run(page, QStringLiteral("true"));
        QVERIFY(receiver.urls.isEmpty());
        const QStringList banner_messages = JsMessageCapture::messages();
        capture.reset();
        QVERIFY2(banner_messages.isEmpty(), qPrintable(banner_messages.join(QLatin1Char('\n'))));

        // The page itself raises nothing when the widget script is missing: on an ordinary page,
        // whose console does reach the output, only the marker printed after the load shows up.
        capture = std::make_unique<JsMessageCapture>();
        QWebEnginePage plain;
        QVERIFY(load(&plain, banner_page_html(), QUrl()));
        run(&plain, QStringLiteral("console.error('marker'); true"));
        QTRY_VERIFY_WITH_TIMEOUT(!JsMessageCapture::messages().isEmpty(), 30000);
        QCOMPARE(JsMessageCapture::messages(), QStringList{QStringLiteral("marker")});
    }
};

TALONTRIM_TEST_MAIN(BannerTest)
#include "tst_banner.moc"
