/*
 * Assembles the banner's page as one string from fixed markup and three settings. Each setting is
 * made fit for the place it lands in: the script address becomes an attribute value, the tracking
 * code a JavaScript literal and the id a plain number. The two escaping functions work on single
 * UTF-16 units and keep no state.
 */
#include "widgets/banner_page.h"

#include "build_config.h"

namespace {

const QString PAGE_STYLE = QStringLiteral(
    "body { margin: 0; padding: 0; display: flex; flex-direction: column; "
    "justify-content: center; align-items: center; background-color: transparent; "
    "overflow: hidden; font-family: 'Segoe UI', sans-serif; }\n"
    ".disclaimer { font-size: 13px; color: #ffffff; margin-top: 5px; text-align: center; "
    "font-weight: bold; }");

const QString DISCLAIMER = QStringLiteral(
    "이 포스팅은 쿠팡 파트너스 활동의 일환으로, 이에 따른 일정액의 수수료를 제공받습니다.");

QString unicode_escape(char16_t unit)
{
    return QStringLiteral("\\u%1").arg(static_cast<uint>(unit), 4, 16, QLatin1Char('0'));
}

} // namespace

BannerSettings default_banner_settings()
{
    BannerSettings settings;
    settings.script_url = QString::fromUtf8(build_config::AD_SCRIPT_URL);
    settings.widget_id = build_config::AD_WIDGET_ID;
    settings.tracking_code = QString::fromUtf8(build_config::AD_TRACKING_CODE);
    return settings;
}

QString html_attribute_text(const QString &value)
{
    // The input is walked once into a separate string, so the ampersand of an entity just written
    // is not escaped a second time.
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        case u'\'':
            out += QStringLiteral("&#39;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString javascript_string_literal(const QString &value)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : value) {
        const char16_t unit = c.unicode();
        if (unit == u'\\')
            out += QStringLiteral("\\\\");
        else if (unit == u'"')
            out += QStringLiteral("\\\"");
        // Quotes, tags, comments and entities are written as escapes so that the HTML parser never
        // sees them; everything outside printable ASCII too, which takes in U+2028 and U+2029.
        else if (unit < 0x20 || unit >= 0x7f || unit == u'\'' || unit == u'<' || unit == u'>'
                 || unit == u'&')
            out += unicode_escape(unit);
        else
            out += c;
    }
    out += QLatin1Char('"');
    return out;
}

QString banner_page_html(const BannerSettings &settings)
{
    // The id goes in as a bare number, which needs no escaping. The height of 90 leaves 40 of the
    // view's 130 pixels for the disclaimer.
    const QString options = QStringLiteral("{\"id\": ") + QString::number(settings.widget_id)
                            + QStringLiteral(", \"trackingCode\": ")
                            + javascript_string_literal(settings.tracking_code)
                            + QStringLiteral(", \"subId\": null, \"template\": \"carousel\", "
                                             "\"width\": \"680\", \"height\": \"90\"}");
    // Without the widget script (no network) the page keeps quiet and shows the disclaimer alone.
    const QString carousel = QStringLiteral("if (typeof PartnersCoupang !== \"undefined\") {\n"
                                            "    new PartnersCoupang.G(")
                             + options + QStringLiteral(");\n}");
    // The first script element has neither async nor defer, so it has run or failed before the
    // inline check looks for its object.
    return QStringLiteral("<html>\n<head>\n<style>\n") + PAGE_STYLE
           + QStringLiteral("\n</style>\n</head>\n<body>\n<script src=\"")
           + html_attribute_text(settings.script_url) + QStringLiteral("\"></script>\n<script>\n")
           + carousel + QStringLiteral("\n</script>\n<div class=\"disclaimer\">") + DISCLAIMER
           + QStringLiteral("</div>\n</body>\n</html>\n");
}
