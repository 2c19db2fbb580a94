#pragma once
// The banner's HTML document: the ad network's carousel script, its options and the disclaimer.
#include <QString>
#include <QtGlobal>

// The three values the ad network issues; the build settings give the program's own.
struct BannerSettings
{
    QString script_url;
    qint64 widget_id = 0;
    QString tracking_code;
};

// The values fixed when the program was built.
BannerSettings default_banner_settings();

// The whole page, every setting escaped for where it stands so that none can leave its place.
QString banner_page_html(const BannerSettings &settings = default_banner_settings());

// Text for a double-quoted HTML attribute value.
QString html_attribute_text(const QString &value);

// A double-quoted JavaScript string literal holding value, written in ASCII only, with nothing
// that could end an inline script ("</script>", "<!--") or a line (U+2028, U+2029).
QString javascript_string_literal(const QString &value);
