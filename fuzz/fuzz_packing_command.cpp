// Arbitrary upgrade configurations and box reports into the packing command.
#include "fuzz_support.h"
#include "packing_command_case.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    prepare_fuzz_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static PackingCommandCase command_case(QStringLiteral(K7_SHIPPED_SETTINGS));
    fail_on_broken(command_case.run(fuzz_input(data, size)), size);
    return 0;
}
