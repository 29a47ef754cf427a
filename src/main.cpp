/*
 * Runs one pass of the program: it guards the standard channels, prints the banner, checks the
 * descriptor limit, parses options into the record, then runs the chosen path, and any failure
 * ends through endRun.
 */
#include "console.h"
#include "entry.h"
#include "gateway.h"
#include "options.h"
#include "request.h"
#include "run_limits.h"

int main(int argc, char **argv)
{
    tavrin::guardStandardChannels();
    tavrin::printBanner();
    // This comes before the record and the option parsing, because a descriptor shortfall ends the
    // run before anything else starts.
    const tavrin::Outcome descriptors = tavrin::ensureDescriptors();
    if (descriptors.failed())
        return tavrin::endRun(descriptors);
    tavrin::sms record;
    const tavrin::ParsedOptions options =
        tavrin::parseOptions(argc, argv, record, tavrin::probeGatewayPort);
    if (options.outcome.failed())
        return tavrin::endRun(options.outcome);
    // options.count is the number of accepted options, and argv goes on in the order getopt left
    // it.
    return tavrin::endRun(tavrin::runPath(argc, argv, options.count, record));
}
