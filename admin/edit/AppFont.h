#pragma once
// One face for every text of the program and of the plug-in bench. Their texts mix kanji,
// kana and half-width katakana ("ﾀｲﾑｱｳﾄ!", "ｻｰﾋﾞｽNG!"): in the platform's default face,
// which has none of them, each line was drawn in whatever fallback face matched its first
// characters, so some list lines (their time stamps included) came out smaller than the
// others.

#include <QString>

// A face by both of its names. Fontconfig lists a face under the name in the user's
// language only: under a Japanese LANG Qt knows "IPA Pゴシック" and not "IPAPGothic".
struct JapaneseFace {
    const char* english;   // Latin-1
    const char* japanese;  // UTF-8
};

// The Japanese faces the setup installs (Debian package fonts-ipafont-gothic), the
// proportional one first.
inline constexpr JapaneseFace kJapaneseFaces[] = {
    {"IPAPGothic", "IPA Pゴシック"},
    {"IPAGothic", "IPAゴシック"},
};

// Makes the first of those faces that is installed the application's font, at the
// application's own size. Returns its family as Qt lists it (in either language), or ""
// when none is installed: the platform's face then stays, with Qt's usual fallback for the
// characters it lacks.
QString UseJapaneseFace();
