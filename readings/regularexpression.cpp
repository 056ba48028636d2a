#include "readings/regularexpression.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <new>

namespace readings {

namespace {

// One pair of offsets is all a yes or no needs; the data fits every pattern.
pcre2_match_data *threadMatchData()
{
    // Raising from the initializer leaves it to be tried again on the next call.
    thread_local const std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        [] {
            pcre2_match_data *made = pcre2_match_data_create(1, nullptr);
            if (!made)
                throw std::bad_alloc();
            return made;
        }(),
        &pcre2_match_data_free);
    return data.get();
}

QString errorMessage(int error)
{
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    return QString::fromUtf8(reinterpret_cast<const char *>(message));
}

} // namespace

RegularExpression::RegularExpression(const QString &pattern)
{
    const QByteArray utf8 = pattern.toUtf8();
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code *code = pcre2_compile(
        reinterpret_cast<PCRE2_SPTR>(utf8.constData()), static_cast<PCRE2_SIZE>(utf8.size()),
        PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS, &error, &offset, nullptr);
    if (!code && error == PCRE2_ERROR_NOMEMORY)
        throw std::bad_alloc();
    if (!code)
        throw Failure{errorMessage(error), QString::fromUtf8(utf8.first(qsizetype(offset))).size()};
    m_code.reset(code, [](void *c) { pcre2_code_free(static_cast<pcre2_code *>(c)); });
    // Without JIT (a machine that forbids it) the interpreter matches the same texts.
    m_jit = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
}

bool RegularExpression::matches(std::string_view utf8) const
{
    const auto *code = static_cast<const pcre2_code *>(m_code.get());
    const auto *subject = reinterpret_cast<PCRE2_SPTR>(utf8.data());
    // 0 is a match whose offsets did not fit the one pair kept.
    const int result =
        m_jit ? pcre2_jit_match(code, subject, utf8.size(), 0, 0, threadMatchData(), nullptr)
              : pcre2_match(code, subject, utf8.size(), 0, PCRE2_NO_UTF_CHECK, threadMatchData(),
                            nullptr);
    if (result >= 0)
        return true;
    if (result == PCRE2_ERROR_NOMATCH)
        return false;
    if (result == PCRE2_ERROR_NOMEMORY)
        throw std::bad_alloc();
    throw GaveUp{errorMessage(result)};
}

} // namespace readings
