#include "mime/CharsetLabels.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "platform/Text.h"

namespace nimbra {
namespace {

// Each decoder with the labels that name it, written as normalizedLabel gives them.
// The labels are those of the WHATWG Encoding Standard and of Python's codecs (the ones
// its mail package uses). Where the two disagree, the browsers' reading wins, since mail
// labels follow what displays: "iso-8859-1" and "latin1" are Windows-1252, "gb2312" is
// read as GB 18030 (a superset), "euc-kr" as the Windows code page 949 and "shift_jis" as
// Windows-31J. "us-ascii" keeps the UTF-8 reading, whose fallback is Windows-1252 anyway:
// undeclared 8-bit text under an ASCII label is mostly UTF-8. The labels the browsers map
// to their replacement decoder ("iso-2022-kr", "hz-gb-2312") decode as Python decodes them.
// "big5" is read as ICU reads it, as Windows code page 950: the Hong Kong extension that
// browsers add fails on the older ETEN extension some Big5 mail carries. A few of Python's
// rarer codecs are read by the nearest ICU converter (the JIS X 0213 variants by their
// JIS X 0208 base); those ICU lacks here (ISO-8859-16, Johab, KOI8-T, a few Mac and
// Central Asian code pages) are left out.
struct LabelGroup {
    std::string_view decoder;
    std::string_view labels;  // separated by single spaces
};
constexpr LabelGroup labelGroups[] = {
    {"Big5-HKSCS",
     "big5_hkscs big5hkscs hkscs"},
    {"EUC-JP",
     "cseucpkdfmtjapanese euc_jis2004 euc_jis_2004 euc_jisx0213 euc_jp eucjis2004 eucjisx0213 "
     "eucjp jisx0213 u_jis ujis x_euc_jp"},
    {"gb18030",
     "936 chinese cp936 csgb2312 csiso58gb231280 euc_cn euccn eucgb2312_cn gb18030 "
     "gb18030_2000 gb2312 gb2312_1980 gb2312_80 gb_2312 gb_2312_80 gbk iso_ir_58 ms936 x_gbk "
     "x_mac_simp_chinese"},
    {"hp-roman8",
     "cp1051 cshproman8 hp_roman8 ibm1051 r8 roman8"},
    {"HZ",
     "hz hz_gb hz_gb_2312 hzgb"},
    {"ibm-1006",
     "cp1006"},
    {"ibm-1026",
     "1026 cp1026 csibm1026 ibm1026"},
    {"ibm-1125",
     "1125 cp1125 cp866u ibm1125 ruscii"},
    {"ibm-1140",
     "1140 cp1140 ibm1140"},
    {"ibm-273",
     "273 cp273 csibm273 ibm273"},
    {"ibm-37",
     "037 cp037 csibm037 ebcdic_cp_ca ebcdic_cp_nl ebcdic_cp_us ebcdic_cp_wt ibm037 ibm039"},
    {"ibm-424",
     "424 cp424 csibm424 ebcdic_cp_he ibm424"},
    {"ibm-437",
     "437 cp437 cspc8codepage437 ibm437"},
    {"ibm-500",
     "500 cp500 csibm500 ebcdic_cp_be ebcdic_cp_ch ibm500"},
    {"ibm-720",
     "cp720"},
    {"ibm-737",
     "cp737"},
    {"ibm-775",
     "775 cp775 cspc775baltic ibm775"},
    {"ibm-850",
     "850 cp850 cspc850multilingual ibm850"},
    {"ibm-852",
     "852 cp852 cspcp852 ibm852"},
    {"ibm-855",
     "855 cp855 csibm855 ibm855"},
    {"ibm-856",
     "cp856"},
    {"ibm-857",
     "857 cp857 csibm857 ibm857"},
    {"ibm-858",
     "858 cp858 csibm858 ibm858"},
    {"ibm-860",
     "860 cp860 csibm860 ibm860"},
    {"ibm-861",
     "861 cp861 cp_is csibm861 ibm861"},
    {"ibm-862",
     "862 cp862 cspc862latinhebrew ibm862"},
    {"ibm-863",
     "863 cp863 csibm863 ibm863"},
    {"ibm-864",
     "864 cp864 csibm864 ibm864"},
    {"ibm-865",
     "865 cp865 csibm865 ibm865"},
    {"ibm-866",
     "866 cp866 csibm866 ibm866"},
    {"ibm-869",
     "869 cp869 cp_gr csibm869 ibm869"},
    {"ibm-875",
     "cp875"},
    {"ISO-2022-JP",
     "csiso2022jp iso2022_jp iso2022jp iso_2022_jp"},
    {"ISO-2022-JP-1",
     "iso2022_jp_1 iso2022_jp_ext iso2022jp_1 iso2022jp_ext iso_2022_jp_1 iso_2022_jp_ext"},
    {"ISO-2022-JP-2",
     "iso2022_jp_2 iso2022_jp_2004 iso2022_jp_3 iso2022jp_2 iso2022jp_2004 iso2022jp_3 "
     "iso_2022_jp_2 iso_2022_jp_2004 iso_2022_jp_3"},
    {"ISO-2022-KR",
     "csiso2022kr iso2022_kr iso2022kr iso_2022_kr"},
    {"ISO-8859-10",
     "csisolatin6 iso885910 iso8859_10 iso_8859_10 iso_8859_10_1992 iso_ir_157 l6 latin6"},
    {"ISO-8859-13",
     "iso885913 iso8859_13 iso_8859_13 l7 latin7"},
    {"ISO-8859-14",
     "iso885914 iso8859_14 iso_8859_14 iso_8859_14_1998 iso_celtic iso_ir_199 l8 latin8"},
    {"ISO-8859-15",
     "csisolatin9 iso885915 iso8859_15 iso_8859_15 l9 latin9"},
    {"ISO-8859-2",
     "csisolatin2 iso88592 iso8859_2 iso_8859_2 iso_8859_2_1987 iso_ir_101 l2 latin2"},
    {"ISO-8859-3",
     "csisolatin3 iso88593 iso8859_3 iso_8859_3 iso_8859_3_1988 iso_ir_109 l3 latin3"},
    {"ISO-8859-4",
     "csisolatin4 iso88594 iso8859_4 iso_8859_4 iso_8859_4_1988 iso_ir_110 l4 latin4"},
    {"ISO-8859-5",
     "csisolatincyrillic cyrillic iso88595 iso8859_5 iso_8859_5 iso_8859_5_1988 iso_ir_144"},
    {"ISO-8859-6",
     "arabic asmo_708 csiso88596e csiso88596i csisolatinarabic ecma_114 iso88596 iso8859_6 "
     "iso_8859_6 iso_8859_6_1987 iso_8859_6_e iso_8859_6_i iso_ir_127"},
    {"ISO-8859-7",
     "csisolatingreek ecma_118 elot_928 greek greek8 iso88597 iso8859_7 iso_8859_7 "
     "iso_8859_7_1987 iso_ir_126 sun_eu_greek"},
    {"ISO-8859-8",
     "csiso88598e csiso88598i csisolatinhebrew hebrew iso88598 iso8859_8 iso_8859_8 "
     "iso_8859_8_1988 iso_8859_8_e iso_8859_8_i iso_ir_138 logical visual"},
    {"KOI8-R",
     "cskoi8r koi koi8 koi8_r"},
    {"KOI8-U",
     "koi8_ru koi8_u"},
    {"macintosh",
     "csmacintosh mac mac_roman macintosh macroman x_mac_roman"},
    {"UTF-16",
     "u16 utf16 utf_16"},
    {"UTF-16BE",
     "unicodebigunmarked unicodefffe utf_16_be utf_16be"},
    {"UTF-16LE",
     "csunicode iso_10646_ucs_2 ucs_2 unicode unicodefeff unicodelittleunmarked utf_16_le "
     "utf_16le"},
    {"UTF-32",
     "u32 utf32 utf_32"},
    {"UTF-32BE",
     "utf_32_be utf_32be"},
    {"UTF-32LE",
     "utf_32_le utf_32le"},
    {"UTF-7",
     "u7 unicode_1_1_utf_7 utf7 utf_7"},
    {"UTF-8",
     "646 ansi_x3.4_1968 ansi_x3.4_1986 ansi_x3_4_1968 ascii cp367 cp65001 csascii ibm367 "
     "iso646_us iso_646.irv_1991 iso_ir_6 u8 unicode11utf8 unicode20utf8 unicode_1_1_utf_8 us "
     "us_ascii utf utf8 utf8_ucs2 utf8_ucs4 utf_8 utf_8_sig x_unicode20utf8"},
    {"windows-1250",
     "1250 cp1250 windows_1250 x_cp1250"},
    {"windows-1251",
     "1251 cp1251 windows_1251 x_cp1251"},
    {"windows-1252",
     "1252 8859 cp1252 cp819 csisolatin1 ibm819 iso8859 iso88591 iso8859_1 iso_8859_1 "
     "iso_8859_1_1987 iso_ir_100 l1 latin latin1 latin_1 windows_1252 x_cp1252"},
    {"windows-1253",
     "1253 cp1253 windows_1253 x_cp1253"},
    {"windows-1254",
     "1254 cp1254 csisolatin5 iso88599 iso8859_9 iso_8859_9 iso_8859_9_1989 iso_ir_148 l5 "
     "latin5 windows_1254 x_cp1254"},
    {"windows-1255",
     "1255 cp1255 windows_1255 x_cp1255"},
    {"windows-1256",
     "1256 cp1256 windows_1256 x_cp1256"},
    {"windows-1257",
     "1257 cp1257 windows_1257 x_cp1257"},
    {"windows-1258",
     "1258 cp1258 windows_1258 x_cp1258"},
    {"windows-31j",
     "932 cp932 csshiftjis ms932 ms_kanji mskanji s_jis s_jis_2004 s_jisx0213 shift_jis "
     "shift_jis_2004 shift_jisx0213 shiftjis shiftjis2004 shiftjisx0213 sjis sjis_2004 "
     "sjisx0213 windows_31j x_mac_japanese x_sjis"},
    {"windows-874",
     "cp874 dos_874 iso885911 iso8859_11 iso_8859_11 iso_8859_11_2001 iso_ir_166 thai tis620 "
     "tis_620 tis_620_0 tis_620_2529_0 tis_620_2529_1 windows_874"},
    {"windows-949",
     "949 cp949 cseuckr csksc56011987 euc_kr euckr iso_ir_149 korean ks_c_5601 ks_c_5601_1987 "
     "ks_c_5601_1989 ks_x_1001 ksc5601 ksc_5601 ksx1001 ms949 uhc windows_949 x_mac_korean"},
    {"windows-950",
     "950 big5 big5_tw cn_big5 cp950 csbig5 ms950 x_mac_trad_chinese x_x_big5"},
    {"x-mac-centraleurroman",
     "mac_centeuro mac_latin2 maccentraleurope maclatin2"},
    {"x-mac-cyrillic",
     "mac_cyrillic maccyrillic x_mac_cyrillic x_mac_ukrainian"},
    {"x-mac-greek",
     "mac_greek macgreek"},
    {"x-mac-turkish",
     "mac_turkish macturkish"},
};

// Python's reading of a label: lower case, every run of characters other than letters,
// digits and dots one "_", none at either end.
std::string normalizedLabel(std::string_view label) {
    std::string out;
    bool pendingSeparator = false;
    for (char c : label) {
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        const bool kept = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '.';
        if (!kept) {
            pendingSeparator = true;
            continue;
        }
        if (pendingSeparator && !out.empty()) out += '_';
        pendingSeparator = false;
        out += lower;
    }
    return out;
}

const std::unordered_map<std::string, std::string_view>& decoderByLabel() {
    static const auto table = [] {
        std::unordered_map<std::string, std::string_view> map;
        for (const auto& group : labelGroups)
            for (auto& label : text::split(group.labels, " ")) map.emplace(std::move(label), group.decoder);
        return map;
    }();
    return table;
}

}  // namespace

std::optional<std::string_view> resolveCharsetLabel(std::string_view label) {
    if (label.size() > 64) return std::nullopt;  // no label is this long
    const auto& table = decoderByLabel();
    std::string key = normalizedLabel(label);
    if (auto found = table.find(key); found != table.end()) return found->second;
    // Python tries dots as underscores too ("iso_646.irv:1991").
    std::replace(key.begin(), key.end(), '.', '_');
    if (auto found = table.find(key); found != table.end()) return found->second;
    return std::nullopt;
}

}  // namespace nimbra
