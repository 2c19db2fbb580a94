#pragma once
// Which addresses may leave the banner for the system browser, and the hand-over itself.
class QUrl;

// True only for a valid http or https address with a host: nothing else may reach the desktop.
bool may_hand_off(const QUrl &url);

// Hands the address to the desktop's URL handler when may_hand_off allows it; returns whether it
// did.
bool hand_off_to_desktop(const QUrl &url);
