// Arbitrary files as upgrade packages.
#include "fuzz_support.h"
#include "package_reader_case.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    prepare_fuzz_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Static, so the case and its temporary folder are made once, not again for each input.
    static PackageReaderCase reader_case;
    fail_on_broken(reader_case.run(fuzz_input(data, size)), size);
    return 0;
}
