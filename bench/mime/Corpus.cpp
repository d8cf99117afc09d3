/*
 * Gathers the raw messages the benchmarks time, as strings in memory with their summed size. One
 * set is read from disk and two are generated without a clock or a varying seed, so figures from
 * separate runs can be compared. Throughput is worked out from totalBytes, so each function adds a
 * message's size in the same step as the message itself.
 */
#include "Corpus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/Base64.h"

namespace bench {

Corpus loadCorpus(const std::string& directory, std::size_t minimumBytes) {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().extension() == ".eml") paths.push_back(entry.path());
    // directory_iterator promises no order, so sorting keeps the message order the same from run
    // to run.
    std::sort(paths.begin(), paths.end());

    std::vector<std::string> files;
    std::size_t fileBytes = 0;
    for (const auto& path : paths) {
        // Binary mode keeps the CRLF line ends as they are on disk. A file that can't be opened
        // gives an empty string.
        std::ifstream in(path, std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        fileBytes += files.back().size();
    }
    Corpus corpus;
    // Without this, a directory with no .eml files, or with only empty ones, would keep the loop
    // below running for ever, as no pass would add a byte.
    if (fileBytes == 0) return corpus;
    // Only whole passes are made, so each file appears equally often. Files of 1.5 MB in all
    // against a minimum of 4 MB give three passes and 4.5 MB.
    while (corpus.totalBytes < minimumBytes) {
        for (const auto& file : files) {
            corpus.messages.push_back(file);
            corpus.totalBytes += file.size();
        }
    }
    return corpus;
}

Corpus largeAttachmentCorpus(std::size_t count, std::size_t attachmentBytes) {
    // One engine with a fixed seed serves all the messages: payloads differ from each other but
    // repeat from run to run.
    std::mt19937 random(7);
    Corpus corpus;
    for (std::size_t i = 0; i < count; ++i) {
        std::string payload(attachmentBytes, '\0');
        for (char& c : payload) c = static_cast<char>(random());
        std::string message =
            "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nSubject: Scans\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"=_scan\"\r\n\r\n--=_scan\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n\r\nThe scans are attached.\r\n--=_scan\r\n"
            "Content-Type: application/pdf; name=\"scan.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
            "Content-Disposition: attachment; filename=\"scan.pdf\"\r\n\r\n" +
            nimbra::base64::encode(payload, 76) + "\r\n--=_scan--\r\n";
        // The size is read before the move, which leaves the string's contents unspecified. It
        // counts the encoded form: a payload of 1,048,576 bytes becomes 1,398,104 base64
        // characters, before line breaks.
        corpus.totalBytes += message.size();
        corpus.messages.push_back(std::move(message));
    }
    return corpus;
}

Corpus newsletterCorpus(std::size_t count) {
    Corpus corpus;
    for (std::size_t i = 0; i < count; ++i) {
        std::string html =
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>body{margin:0} .x{color:#333}"
            " @media (max-width:600px){.col{width:100%!important}}</style></head>"
            "<body style=\"margin:0;padding:0;background:#f4f4f4\"><div style=\"display:none\">This week's picks "
            "inside</div>";
        // The item's number goes into its link, picture, alt text, paragraph and code, so no two
        // items are identical.
        for (int item = 0; item < 100; ++item) {
            const std::string n = std::to_string(item);
            html += "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" "
                    "style=\"max-width:600px;background:#ffffff\"><tr><td class=\"col\" align=\"left\" valign=\"top\" "
                    "style=\"padding:12px 24px;font-family:Arial,Helvetica,sans-serif;font-size:14px;line-height:20px;"
                    "color:#333333\"><a href=\"https://links.example.com/click?u=abcdef" + n +
                    "&amp;id=1234567890\" style=\"color:#0066cc;text-decoration:none\" target=\"_blank\"><img "
                    "src=\"https://img.example.com/p/" + n + ".jpg\" width=\"120\" height=\"80\" alt=\"Item " + n +
                    "\" style=\"display:block;border:0\"></a><p style=\"margin:0 0 8px 0\">Item number " + n +
                    " is on sale now &mdash; get 20% off with code SAVE" + n + ". Don&rsquo;t miss it!</p></td></tr></table>";
        }
        html += "<img src=\"https://trk.example-mail.com/open/abcdefghijklmnop\" width=\"1\" height=\"1\"></body></html>";
        // Only the number in the subject differs between messages; the HTML is the same in each.
        std::string message = "From: Shop <news@shop.example>\r\nTo: bob@example.org\r\nSubject: This week " +
                              std::to_string(i) + "\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" +
                              html + "\r\n";
        corpus.totalBytes += message.size();
        corpus.messages.push_back(std::move(message));
    }
    return corpus;
}

}  // namespace bench
