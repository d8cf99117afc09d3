/*
 * Runs GMime over messages that were copied once into byte arrays, so a timed pass doesn't pay for
 * that copy. Each pass lays a stream and a parser over an array, builds the message tree, walks it
 * with a callback that adds to a counter, and releases the tree. The arrays last as long as the
 * GMimeCorpus and serve every pass.
 */
#include "GMimeParse.h"

#include <gmime/gmime.h>

namespace bench {

struct GMimeCorpus::Impl {
    std::vector<GByteArray*> arrays;
};

namespace {

// unique_ptr skips its deleter for a null pointer, so g_object_unref never sees one.
template <typename T>
struct Unref {
    void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using Ref = std::unique_ptr<T, Unref<T>>;

GMimeMessage* construct(GByteArray* bytes) {
    Ref<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(bytes));
    // Without this the stream would free the array on release, and the next pass would read freed
    // memory.
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream.get()), FALSE);
    Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    // The caller owns the returned message and must unref it; the parser and then the stream are
    // released here.
    return g_mime_parser_construct_message(parser.get(), nullptr);
}

void countPart(GMimeObject*, GMimeObject*, gpointer data) { ++*static_cast<std::size_t*>(data); }

void decodePart(GMimeObject*, GMimeObject* part, gpointer data) {
    auto* total = static_cast<std::size_t*>(data);
    // A text part is also a GMimePart, so this test has to come first or text would miss its
    // charset conversion. Multiparts match neither branch and add nothing.
    if (GMIME_IS_TEXT_PART(part)) {
        char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
        if (text) *total += strlen(text);
        g_free(text);
    } else if (GMIME_IS_PART(part)) {
        GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
        if (!content) return;
        Ref<GMimeStream> sink(g_mime_stream_mem_new());
        // Writing the content out is what undoes its transfer encoding; the memory stream's length
        // then gives the decoded size.
        g_mime_data_wrapper_write_to_stream(content, sink.get());
        *total += g_mime_stream_length(sink.get());
    }
}

}  // namespace

GMimeCorpus::GMimeCorpus(const std::vector<std::string>& messages) : impl_(std::make_unique<Impl>()) {
    g_mime_init();
    for (const auto& message : messages) {
        GByteArray* array = g_byte_array_sized_new(static_cast<guint>(message.size()));
        g_byte_array_append(array, reinterpret_cast<const guint8*>(message.data()), static_cast<guint>(message.size()));
        impl_->arrays.push_back(array);
    }
}

GMimeCorpus::~GMimeCorpus() {
    // The arrays go before the shutdown that pairs with the constructor's g_mime_init.
    for (GByteArray* array : impl_->arrays) g_byte_array_unref(array);
    g_mime_shutdown();
}

std::size_t GMimeCorpus::parseStructure() const {
    std::size_t parts = 0;
    for (GByteArray* array : impl_->arrays) {
        GMimeMessage* message = construct(array);
        if (!message) continue;
        g_mime_message_foreach(message, countPart, &parts);
        g_object_unref(message);
    }
    return parts;
}

std::size_t GMimeCorpus::parseAndDecode() const {
    std::size_t bytes = 0;
    for (GByteArray* array : impl_->arrays) {
        GMimeMessage* message = construct(array);
        if (!message) continue;
        g_mime_message_foreach(message, decodePart, &bytes);
        g_object_unref(message);
    }
    return bytes;
}

}  // namespace bench
