// Arbitrary received bytes through the frame decoder.
#include "frame_decoder_case.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    prepare_fuzz_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Static, so one case object is built at the first input and serves the later inputs as well.
    static FrameDecoderCase decoder_case;
    fail_on_broken(decoder_case.run(fuzz_input(data, size)), size);
    return 0;
}
