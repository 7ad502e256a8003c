#include "core/member/submission_rules.h"

#include "core/common/text_rules.h"

#include <limits>

namespace corvala {

qint64 leadingInteger64(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && isTrimSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    quint64 value = 0;
    const quint64 limit = quint64(std::numeric_limits<qint64>::max());
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + quint64(text[i].unicode() - u'0');
        if (value > limit) {
            value = limit;
            break;
        }
    }
    return negative ? -qint64(value) : qint64(value);
}

bool submissionSpacingAllows(qint64 lastSubmission, qint64 now)
{
    // Compared against now minus the spacing, so that no stored value (it is
    // read from a file) can overflow the sum.
    return lastSubmission < now - kSubmissionSpacingSeconds;
}

} // namespace corvala
