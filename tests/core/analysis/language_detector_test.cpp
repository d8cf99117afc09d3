#include <gtest/gtest.h>

#include "mime/LanguageDetector.h"

namespace nimbra {
namespace {

const char* english =
    "Thanks for sending the quarterly report. I read through it last night and I think the numbers look "
    "good, but we should talk about the marketing budget before the board meeting next week.";
const char* german =
    "Vielen Dank für den Quartalsbericht. Ich habe ihn gestern Abend gelesen und finde die Zahlen gut, "
    "aber wir sollten vor der Vorstandssitzung nächste Woche noch über das Marketingbudget sprechen.";
const char* french =
    "Merci pour le rapport trimestriel. Je l'ai lu hier soir et je trouve que les chiffres sont bons, "
    "mais nous devrions parler du budget marketing avant la réunion du conseil la semaine prochaine.";
const char* japanese =
    "四半期報告書をお送りいただきありがとうございます。昨晩読ませていただきましたが、数字は良いと思います。"
    "ただ、来週の取締役会の前にマーケティング予算について話し合うべきだと思います。";

const char* hebrew =
    "תודה ששלחת את הדוח הרבעוני. קראתי אותו אתמול בערב ואני חושב שהמספרים נראים טובים, "
    "אבל כדאי שנדבר על תקציב השיווק לפני ישיבת הדירקטוריון בשבוע הבא.";
const char* norwegian =
    "Takk for at du sendte kvartalsrapporten. Jeg leste den i går kveld, og jeg synes tallene ser bra ut, "
    "men vi bør snakke om markedsføringsbudsjettet før styremøtet neste uke.";
const char* tagalog =
    "Salamat sa pagpapadala ng ulat para sa quarter. Binasa ko ito kagabi at sa tingin ko ay maganda ang mga "
    "numero, pero dapat nating pag-usapan ang badyet sa marketing bago ang pulong ng lupon sa susunod na linggo.";

TEST(LanguageDetector, NamesTheLanguageOfSamples) {
    struct Case {
        const char* text;
        DetectedLanguage expected;
    };
    const std::vector<Case> cases = {
        {english, {"English", "en"}},
        {german, {"German", "de"}},
        {french, {"French", "fr"}},
        {japanese, {"Japanese", "ja"}},
        // The recognizer's withdrawn codes (iw, no, tl) come out as the current ones.
        {hebrew, {"Hebrew", "he"}},
        {norwegian, {"Norwegian Bokmål", "nb"}},
        {tagalog, {"Filipino", "fil"}},
    };
    for (const auto& c : cases) EXPECT_EQ(LanguageDetector::detect(c.text), c.expected) << c.text;
}

TEST(LanguageDetector, RefusesShortUnsureAndMixedTexts) {
    // 39 characters after trimming are too few; 40 are enough to be analysed.
    std::string thirtyNine = "Das ist ein kurzer Satz auf Deutsch, ja";
    ASSERT_EQ(thirtyNine.size(), 39u);
    EXPECT_FALSE(LanguageDetector::detect("  \n" + thirtyNine + " \n\t"));
    EXPECT_FALSE(LanguageDetector::detect(""));
    // Numbers and symbols carry no language.
    EXPECT_FALSE(LanguageDetector::detect("1234 5678 9012 3456 7890 1234 5678 9012 3456 7890 !!! ??? ###"));
    // Two languages in equal parts: neither covers three quarters of the text.
    EXPECT_FALSE(LanguageDetector::detect(std::string(english) + " " + german));
    // Bytes that are not UTF-8 do not upset the recognizer.
    EXPECT_EQ(LanguageDetector::detect(std::string(german) + "\xFF\xFE"), (DetectedLanguage{"German", "de"}));
}

TEST(LanguageDetector, ForeignWhenTheBaseLanguageDiffers) {
    EXPECT_FALSE(LanguageDetector::isForeign(english, "en"));
    EXPECT_FALSE(LanguageDetector::isForeign(english, "en-GB"));
    EXPECT_FALSE(LanguageDetector::isForeign(german, "-de-AT"));
    EXPECT_EQ(LanguageDetector::isForeign(german, "en-US"), (DetectedLanguage{"German", "de"}));
    EXPECT_EQ(LanguageDetector::isForeign(japanese, "fr"), (DetectedLanguage{"Japanese", "ja"}));
    EXPECT_FALSE(LanguageDetector::isForeign("too short", "fr"));
    // Readers' current codes match mail the recognizer names by withdrawn ones, and a
    // reader whose locale still uses a withdrawn code matches too.
    for (const char* mine : {"he", "he-IL", "iw", "iw_IL"}) EXPECT_FALSE(LanguageDetector::isForeign(hebrew, mine)) << mine;
    for (const char* mine : {"nb", "nb-NO", "no"}) EXPECT_FALSE(LanguageDetector::isForeign(norwegian, mine)) << mine;
    for (const char* mine : {"fil", "tl-PH"}) EXPECT_FALSE(LanguageDetector::isForeign(tagalog, mine)) << mine;
    EXPECT_EQ(LanguageDetector::isForeign(hebrew, "en"), (DetectedLanguage{"Hebrew", "he"}));
}

}  // namespace
}  // namespace nimbra
