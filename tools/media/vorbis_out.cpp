/*
 * Writes a stereo track as an Ogg Vorbis file and decodes that file again to learn its real length
 * and peak. Each round passes through the file on disk: Encode closes it before Measure opens it,
 * and the measured peak sets the gain of the next round. Failures travel up as false plus a
 * message in error.
 */
#include "vorbis_out.h"

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace media {

namespace {

bool WritePage(FILE* file, const ogg_page& page) {
    return std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), file) ==
               static_cast<size_t>(page.header_len) &&
           std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), file) ==
               static_cast<size_t>(page.body_len);
}

bool Encode(const std::string& path, const Stereo& track, float gain, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot create " + path;
        return false;
    }
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 2, kRate, 0.4f) != 0) {
        vorbis_info_clear(&info);
        std::fclose(file);
        error = "the Vorbis encoder refused 44.1 kHz stereo at quality 0.4";
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", "Orvanthe");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x4f52564e);  // fixed serial: rebuilds give the same bytes

    bool ok = true;
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    // A Vorbis stream must begin with these three packets in this order. The flush below forces
    // them onto pages of their own, so audio starts on a fresh page.
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ok && ogg_stream_flush(&stream, &page)) ok = WritePage(file, page);

    const size_t chunk = 4096;
    size_t done = 0;
    bool finished = false;
    while (ok && !finished) {
        size_t count = std::min(chunk, track.frames() - done);
        if (count == 0) {
            // A count of zero tells the encoder the input has ended. It then drains what it still
            // holds and marks the last packet, which ends the outer loop through the end-of-stream
            // page.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (size_t i = 0; i < count; ++i) {
                buffer[0][i] = track.left[done + i] * gain;
                buffer[1][i] = track.right[done + i] * gain;
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            done += count;
        }
        // One chunk may yield no block or several, since the encoder picks its own block sizes and
        // needs some lookahead.
        while (ok && vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (ok && vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ok && ogg_stream_pageout(&stream, &page)) {
                    ok = WritePage(file, page);
                    if (ogg_page_eos(&page)) finished = true;
                }
            }
        }
    }
    // Torn down in reverse order of setup, because dsp refers to info and must go first.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    // Buffered data may reach the disk only here, so a failed close counts as a failed write.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) error = "cannot write " + path;
    return ok;
}

bool Measure(const std::string& path, EncodeResult& result, std::string& error) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) {
        error = "cannot decode " + path + " again";
        return false;
    }
    float peak = 0;
    long frames = 0;
    int section = 0;
    for (;;) {
        float** pcm;
        long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n < 0) {
            ov_clear(&vf);
            error = "decoding " + path + " failed";
            return false;
        }
        if (n == 0) break;
        // Reading pcm[1] relies on the file being stereo, as Encode makes it.
        for (long i = 0; i < n; ++i)
            peak = std::max({peak, std::fabs(pcm[0][i]), std::fabs(pcm[1][i])});
        frames += n;
    }
    ov_clear(&vf);
    result.seconds = static_cast<double>(frames) / kRate;
    // The floor keeps silence away from log10(0); it reads as about -180 dB.
    result.peakDb = 20.0 * std::log10(std::max(peak, 1e-9f));
    return true;
}

}  // namespace

bool WriteVorbis(const std::string& path, const Stereo& track, EncodeResult& result,
                 std::string& error) {
    const double ceilingDb = -1.2;
    float gain = 1.0f;
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (!Encode(path, track, gain, error) || !Measure(path, result, error)) return false;
        if (result.peakDb <= ceilingDb) return true;
        // Aims 0.3 dB under the ceiling, at -1.5. A decoded peak of -0.7 gives 10^(-0.8/20), about
        // 0.912. The factor multiplies the old gain because the peak was measured with that gain
        // applied.
        gain *= static_cast<float>(std::pow(10.0, (ceilingDb - 0.3 - result.peakDb) / 20.0));
    }
    error = "the decoded peak stays above -1.2 dBFS";
    return false;
}

}  // namespace media
