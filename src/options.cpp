#include "options.h"

#include <unistd.h>

#include "byte_checks.h"

namespace tavrin {

ParsedOptions parseOptions(int argc, char **argv, sms &record, const HostProbe &probe)
{
    ParsedOptions parsed;
    int letter;
    while ((letter = getopt(argc, argv, kOptionString)) != -1) {
        const QByteArray value = optarg ? QByteArray(optarg) : QByteArray();
        switch (letter) {
        case 'm':
            record.password = value;
            break;
        case 'p':
            record.port = value;
            if (!isDigitsOnly(value))
                return {failure(kInvalidPort)};
            break;
        case 'h':
            if (!isValidAddress(value))
                return {failure(kInvalidAddress)};
            // Qt would read a part with a leading zero as octal and reach
            // another host than the one the check accepted.
            record.host = canonicalAddress(value);
            if (!probe(record.host))
                return {failure(kAddressNotFound)};
            break;
        default:
            return {optionRejection(kInvalidOption)};
        }
        ++parsed.count;
    }
    return parsed;
}

}  // namespace tavrin
