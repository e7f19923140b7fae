#!/usr/bin/env bash
# Writes the seed inputs of the fuzz drivers under fuzz/, a few small valid examples of what
# each target reads (and a few that once broke one), into a folder per target.
#   scripts/fuzz-seeds.sh FOLDER
# scripts/fuzz.sh starts each target from them; the normal build writes them too, and each
# driver's test (FuzzSeedReplay) runs the driver once on each of them. Whatever was in FOLDER
# before is removed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if (($# != 1)); then
  echo "usage: $0 FOLDER" >&2
  exit 2
fi
seeds="$1"
rm -rf "$seeds"
# A folder for every driver fuzz/CMakeLists.txt builds, empty where it has no seeds.
for target in $(sed -n 's/^talvoro_add_fuzzer(\([a-z0-9_]*\) .*/\1/p' "$root/fuzz/CMakeLists.txt"); do
  mkdir -p "$seeds/$target"
done
seed() {  # seed TARGET NAME CONTENTS (printf format: \n, \r, \0 and \\ are understood)
  mkdir -p "$seeds/$1"
  printf "$3" >"$seeds/$1/$2"
}

mkdir -p "$seeds/audio_file"
audio_seeds=(
  "mono16k.wav:-r 16000 -c 1 -b 16 -e signed-integer"
  "stereo8k.wav:-r 8000 -c 2 -b 8 -e unsigned-integer"
  "float44k.wav:-r 44100 -c 1 -b 32 -e floating-point"
  "three22k.wav:-r 22050 -c 3 -b 24 -e signed-integer"
  "mono48k.aiff:-r 48000 -c 1 -b 16"
  "ulaw8k.au:-r 8000 -c 1 -e u-law"
  "mono16k.flac:-r 16000 -c 1 -b 16"
  "stereo11k.caf:-r 11025 -c 2 -b 16"
  "mono16k.w64:-r 16000 -c 1 -b 16"
  "mono16k.sph:-r 16000 -c 1 -b 16"
  "mono8k.voc:-r 8000 -c 1 -b 8"
  "mono16k.ogg:-r 16000 -c 1"
)
for entry in "${audio_seeds[@]}"; do
  name="${entry%%:*}"
  read -ra options <<<"${entry#*:}"
  sox -n "${options[@]}" "$seeds/audio_file/$name" synth 0.01 sine 440 2>/dev/null ||
    echo "sox could not write $name; seeding without it" >&2
done
# NIST SPHERE headers are text, so the fuzzer can change rates, channels and lengths easily.
nist_seed() {  # nist_seed NAME RATE CHANNELS FRAMES
  {
    printf '%-1024s' "$(printf 'NIST_1A\n   1024\nsample_count -i %d\nsample_rate -i %d\nchannel_count -i %d\nsample_n_bytes -i 2\nsample_coding -s3 pcm\nsample_byte_format -s2 01\nend_head\n' "$4" "$2" "$3")"
    head -c $(($3 * $4 * 2)) /dev/zero
  } >"$seeds/audio_file/$1"
}
nist_seed six48k.nist 48000 6 64
nist_seed mono1k.nist 1000 1 64
cp -r "$seeds/audio_file" "$seeds/audio_converter"

hub="https://huggingface.co/api/models/o/a/tree/main"
seed tree_listing flat '\n[{"type": "file", "path": "config.json", "size": 10, "oid": "abc"}]'
seed tree_listing lfs '\n[{"type": "file", "path": "w.bin", "size": 2.0, "lfs": {"oid": "f00d", "size": 2}}]'
seed tree_listing folders '\n[{"type": "directory", "path": "a"}, {"type": "file", "path": "x"}]\0\n[{"type": "directory", "path": "a/b"}, {"type": "file", "path": "a/y", "size": 1}]\0\n[{"type": "file", "path": "a/b/z"}]'
seed tree_listing paged "<$hub?cursor=2>; rel=\"next\"\n[{\"type\": \"file\", \"path\": \"p1\"}]\0<$hub>; rel=\"next\"\n[{\"type\": \"file\", \"path\": \"p2\"}]"
seed tree_listing skipped '\n[{"type": "directory", "path": "c.skip"}, {"type": "directory", "path": "a/"}]'

seed vocabulary array '["<unk>", "\\u2581the", "s", "\\u2581a"]'
seed vocabulary object '{"0": "<unk>", "1": "\\u2581the", "+2": "s", "x": "y"}'
seed vocabulary empty '{}'

seed http_headers partial 'HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-199/200\r\nContent-Length: 100\r\nETag: "abc"\r\n\r\n'
seed http_headers listing "HTTP/2 200\r\ncontent-type: application/json\r\nlink: <$hub?cursor=2>; rel=\"next\"\r\n\r\n"
seed http_headers limited 'HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 429 Too Many Requests\r\nRetry-After: 30\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n'

seed retry_after seconds '120'
seed retry_after fraction '+1.5'
seed retry_after date 'Sun, 06 Nov 1994 08:49:37 GMT'
seed retry_after future 'Fri, 31 Dec 2099 23:59:60 UTC'

seed content_range range 'bytes 0-99/100'
seed content_range unknown_total 'bytes 100-199/*'
seed content_range unsatisfied 'bytes */1000'

seed link_header next "<$hub?cursor=2>; rel=\"next\""
seed link_header several "<$hub?cursor=1>; rel=\"prev\", <$hub?cursor=3>; rel=\"last next\""

seed url hub "$hub?expand=true#top\nvocab.json"
seed url file 'file:///tmp/a%%20b/c\nd e'
seed url ipv6 'http://user:pw@[::1]:8080/p;q?x=1\n'
seed url host_only 'HTTPS://Example.org'

seed arpa bigrams '\\data\\\nngram 1=3\nngram 2=2\n\n\\1-grams:\n-1.0\thello\t-0.5\n-2.0\tworld\n-1.5\t</s>\n\n\\2-grams:\n-0.3\thello\tworld\n-0.7\tworld\t</s>\t-0.25\n\n\\end\\\n'
seed arpa crlf '\\1-grams:\r\n-1\tone\r\n0x1p-1\thex\t-inf\r\n\\2-grams:\r\n-1\tone\thex'

# A tokenizer, a NUL byte, then the text to encode.
seed tokenizer merges '{"model": {"type": "BPE", "vocab": {"<unk>": 0, "\xe2\x96\x81": 1, "n": 2, "e": 3, "w": 4, "ne": 5, "new": 6, "\xe2\x96\x81new": 7}, "merges": ["n e", "ne w", "\xe2\x96\x81 new"]}, "added_tokens": [{"id": 8, "content": "ab"}]}\0new new ne'
seed tokenizer chain '{"model": {"type": "BPE", "vocab": {"a": 0, "b": 1, "ab": 2, "aa": 3}, "merges": ["a b", "a a", "ab ab"]}}\0aaabababab aab'

seed custom_vocabulary json '{"alpha": 0.5, "minCtcScore": -10, "terms": [{"text": "Kubernetes", "weight": 12, "aliases": ["cooper netties"]}, {"text": "  "}]}'
seed custom_vocabulary simple '# names\nKubernetes: cooper netties, cube nets\n\nGrafana\n'

seed lexicon_cache tables '{"lower": {"hello": ["h", "\\u0259", "l", "O"], "zzz": ["z"]}, "caseSensitive": {"Hello": ["h", "a"]}, "version": [1, {"x": null}]}'
seed lexicon_cache empty_case_sensitive '{"caseSensitive": {}, "lower": {"a": []}}'

seed g2p_vocabulary ids '{"grapheme_to_id": {"<s>": 1, "a": 4, "\\u00e9": 5}, "id_to_phoneme": {"4": "\\u0251", "+5": "e", "x": "y"}, "bos_token_id": 1, "eos_token_id": 2.0, "unk_token_id": "3"}'

seed ctc_vocabulary ids '{"0": "<unk>", "1": "\\u2581the", "+2": "s", "07": "x", "7": "y", "x": "z"}'

seed export_vocabulary merges '<unk> 0\n\xe2\x96\x81h 1\n\xe2\x96\x81he 2\nll 3\nhe 4\ne 5\nh 6\nl 7\n\xe2\x96\x81 8\n<blk> 9\n'
seed export_vocabulary crlf 'a 0\r\nb 1\r\nab 2\r\n\xc3\xa9 3\r\na\xc3\xa9 4\r\n<blk> 5'

# Terms, NUL, pieces (ids from 0), NUL, emitted ids (255 forgets, 254 keeps, 253 restores).
seed vocabulary_bias new_york 'New York|new yok\n2;kubectl\n10;x\0\xe2\x96\x81new\n\xe2\x96\x81york\n\xe2\x96\x81ne\nyork\n\xe2\x96\x81kube\nctl\n\xe2\x96\x81\n<en>\0\x07\x00\xfe\x01\x02\xfd\x04\x05\xff\x00'
seed vocabulary_bias cjk '\xe6\x9d\xb1\xe4\xba\xac \xe3\x82\xbf\xe3\x83\xaf\xe3\x83\xbc\n1.5;\xec\x84\x9c\xec\x9a\xb8\0\xe6\x9d\xb1\n\xe6\x9d\xb1\xe4\xba\xac\n\xe3\x82\xbf\xe3\x83\xaf\xe3\x83\xbc\n\xec\x84\x9c\0\x01\x02\x00\x03'

# Step, collar, then per segment: side (and bits for a time that is not finite), speaker
# (2 bytes), start in 10 ms (2 bytes, signed), length in 50 ms less 32.
seed diarization_der turns '\x03\x10\x00\x00\x01\x00\x00\x48\x00\x00\x02\x00\xc8\x48\x01\x00\x07\x00\x00\x48\x01\x00\x08\x00\xc8\x30'
seed diarization_der overlap '\x00\x00\x00\x00\x01\x00\x0a\x40\x00\x00\x01\x00\x32\x40\x01\x00\x05\x00\x00\x60\x01\x00\x06\xff\xf0\x20'

seed plda_psi values '{"tensors": {"psi": {"data_base64": "AACAPwAAAEA=\\n"}}, "other": [1]}'

seed settings record '{"hotkey":"rightOption","model":"v3","vocabulary":[{"term":"Veltrane","soundsLike":["vel train"],"learned":true}],"replacements":[{"from":"full stop","to":"."}],"pendingCorrections":[{"heard":"a","corrected":"b","firstSeen":757382400.5,"source":"d"}],"forgottenTerms":["Foo"],"playSounds":false}'

seed history_file entries '[\n  {\n    "appName": "Mail",\n    "audioSeconds": 7.25,\n    "date": "2024-03-05T14:07:09Z",\n    "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",\n    "latencyMs": 412,\n    "model": "ultra",\n    "rawText": "hello",\n    "text": "Hello."\n  },\n  {"text": "bare", "text": 5},\n  null\n]'

seed user_defaults values '{\n  "text": {\n    "text": "Zo\xc3\xab"\n  },\n  "number": {\n    "number": 2.5\n  },\n  "date": {\n    "date": 757382400.25\n  },\n  "data": {\n    "data": "Ynl0ZXM="\n  },\n  "other": [[1, {"a": []}]]\n}\n'

seed wav_writer samples '\x10\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80\x3f\x00\x00\x80\xbf\x00\x00\xc0\x7f\xcd\xcc\xcc\x3d'

seed window_frame frame '10 -20 700 500'

seed release_manifest release '{"version": "1.2.3", "url": "https://example.org/talvoro/1.2.3", "notes": "Faster."}'

seed lseend_metadata geometry '{"chunk_size": 2, "frame_duration_seconds": 0.1, "max_speakers": 4, "sample_rate": 8000, "max_nspks": 6, "hop_length": 80, "win_length": 200, "n_mels": 23, "context_size": 7, "subsampling": 10, "conv_delay": 1, "n_units": 16, "n_heads": 4, "enc_n_layers": 2, "dec_n_layers": 2, "conv_kernel_size": 3}'
seed lseend_metadata field_names '{"chunkSize": 1, "frameDurationSeconds": 0.01, "maxSpeakers": 2, "sampleRate": 16000, "maxNspks": 2, "hopLength": 160, "winLength": 400, "nMels": 16, "contextSize": 0, "subsampling": 1, "convDelay": 0, "nUnits": 8, "nHeads": 2, "encNLayers": 1, "decNLayers": 1, "convKernelSize": 2}'

seed multilingual_metadata full '{"chunk_mel_frames": 56, "chunk_ms": 560, "sample_rate": 16000, "mel_features": 128, "pre_encode_cache": 9, "total_mel_frames": 65, "vocab_size": 13087, "blank_idx": 13087, "encoder_dim": 1024, "decoder_hidden": 640, "decoder_layers": 2, "cache_channel_shape": [1, 24, 56, 1024], "cache_time_shape": [1, 24, 1024, 8], "num_prompts": 128, "default_prompt_id": 101, "prompt_dictionary": {"auto": 101, "en-US": 3}, "lang_tag_token_ids": [5, 6.0]}'
seed multilingual_metadata derived '{"chunk_mel_frames": 112, "vocab_size": 1024}'

# A mode byte (reset, merge, overwrite, skip; 4 spares permanent speakers), then the speakers.
seed speaker_database seeded '\x05[{"id": "9223372036854775806", "name": "Ada", "currentEmbedding": [1, 0, 0], "duration": 2.5, "createdAt": 0, "updatedAt": 1.5, "updateCount": 9223372036854775807, "rawEmbeddings": [{"segmentId": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "embedding": [1, 0], "timestamp": 2}], "isPermanent": true}, {"id": "7", "name": "Bo", "currentEmbedding": [], "duration": 1, "createdAt": 0, "updatedAt": 0, "updateCount": 1, "rawEmbeddings": [], "isPermanent": false}]'

# Two slots, pads of 1 and 2 frames, runs of at least 3 and gaps of 1, thresholds, all frames
# stored, sigmoids, segments kept; then two chunks of probabilities.
seed timeline_config pads '\x02\x03\x04\x05\x03\x80\x70\xff\x00\x00\x00\x03\x01\x10\xf0\xf0\x10\x80\x80\x00\x02\x00\x02\x01\xf0\x00\x90\x90\x02'
# One slot; a chunk that takes the count to the most frames a timeline holds, then one frame of
# probabilities after it, which is refused (this input once stopped the driver).
seed timeline_config full '\x01\x02\x02\x02\x02\x80\x80\x80\x00\x00\x01\x00\x80\x40\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x80'

# A byte-level BPE file with merges in both forms, added tokens and a Split step whose pattern
# the fuzzer can break.
seed neutts_tokenizer sequence '{"added_tokens": [{"id": 5, "content": "<|speech_0|>"}], "pre_tokenizer": {"type": "Sequence", "pretokenizers": [{"type": "ByteLevel"}, {"type": "Split", "pattern": {"Regex": " ?\\\\p{L}+|\\\\s+"}}]}, "model": {"vocab": {"h": 0, "e": 1, "he": 2, "\\u0120": 3, "\\u0120he": 4}, "merges": ["h e", ["\\u0120", "he"], 7]}}'
seed neutts_tokenizer bare '{"model": {"vocab": {"a": 1}, "merges": []}}'

# The Nano tokenizer's three files and a text, cut apart at NUL bytes: merges with a version
# line, a repeat and CR LF ends; added tokens that prefix one another.
seed chatterbox_nano_tokenizer files '{"h": 0, "e": 1, "he": 2, "\\u0120": 3, "a": 4}\0#version: 0.2\r\nh e\r\nh e\n\0{"<t>": 5, "<t>!": 6}\0hello <t>! a\xcc\x81'

seed supertonic3_config full '{"ae": {"sample_rate": 44100, "base_chunk_size": 512}, "ttl": {"chunk_compress_factor": 6, "latent_dim": 24}, "other": [1]}'
seed supertonic3_config bounds '{"ttl": {"latent_dim": 4096, "chunk_compress_factor": 64}, "ae": {"base_chunk_size": 65536, "sample_rate": 768000}}'

seed supertonic3_voice_style wrong_dims '{"style_ttl": {"data": [[[0.5, -1]]], "dims": [1, 1, 2], "type": "float32"}, "style_dp": {"data": [[[1e39]]], "dims": [1, 8, 16], "type": "float32"}}'

seed supertonic3_unicode_indexer short '[0, -1, 2, 9223372036854775807, -9223372036854775808, 5]'

seed neutts_speaker_reference codes '{"codes": [0, 65535, 7, 300], "text": "Hello \\u2019there\\u201d"}'
seed neutts_speaker_reference bounds '{"codes": [65536, -1, 1.5], "text": "x"}'

seed rovize_rud_v3_english_voice rows '{"1": [0.5, -3.4028234663852886e38, 1e39], "2": [], "x": [true]}'

# Text for the number readers and the front ends that read numbers: everyday amounts, a mark on
# the first separator of a date-like text (which once sent the date rule past the end of the
# text), East Asian sentence marks before numbers, long runs of marks no digit carries, of one
# class and of three (which once cost the square of their length to read and to compose),
# Roman numerals in every capital the scanner reads them in, a run of 32 marks before a lone
# lead byte at the end (which composing once read one byte past the end of the text), the forms
# read without a digit (spans of days, days in brackets, letters compared by a sign only
# mathematics writes), and hearts drawn as "<3" beside comparisons and counts that stay numbers.
mark_run="$(printf '%.0s\\xcc\\xb2' $(seq 2000))"
mixed_marks="$(printf '%.0s\\xcc\\x81\\xcc\\x96\\xcc\\xb4' $(seq 700))"
marks_before_lead_byte="a$(printf '%.0s\\xcc\\xb2' $(seq 32))\\xcc"
for target in number_normalizers english_front_end spanish_front_end; do
  seed $target amounts 'Tickets cost $12, 50%% off; call 555-123-4567 at 9:30 on 2024-05-06, ¾ cup, ① Louis XIV.'
  seed $target marked_separators '2/\xcc\xb24/ 6.\xcc\xb25. 2024-\xcc\xb205- 12/\xcc\xb231/1999 (\xcc\xb2555) 123-4567'
  seed $target sentence_marks '\xe5\xa5\xbd\xe3\x80\x82110\xe4\xba\xba \xe5\xa5\xbd\xef\xbc\x8e110 3\xe3\x80\x815\xef\xbc\x8c-5'
  seed $target mark_run "a${mark_run} 5-${mark_run} 6"
  seed $target mixed_marks "\$${mixed_marks}5"
  seed $target roman_numerals 'Super Bowl L, la L edici\xc3\xb3n, la XLe \xc3\xa9dition, Henry I of England, Peter I founded, siglo xvi, xvie si\xc3\xa8cle.'
  seed $target marks_before_lead_byte "$marks_before_lead_byte"
  seed $target forms_without_digits 'Open Mon-Fri and Wed \xe2\x80\x93 Sat., ouvert (lun.-ven.), abierto (lun.-vie.); \xe5\xae\x9a\xe4\xbc\x91\xe6\x97\xa5\xe3\x81\xaf(\xe6\x97\xa5\xe3\x83\xbb\xe6\x9c\x88)\xe3\x80\x81\xe5\x96\xb6\xe6\xa5\xad\xef\xbc\x88\xe5\x9c\x9f\xe6\x97\xa5\xe7\xa5\x9d\xef\xbc\x89; if x\xe2\x89\xa6y and a \xe2\x89\xa5 b.'
  seed $target hearts 'I <3 you, love <3, <3<3, x <3, <3 kg, \xe6\x88\x91<3\xe4\xbd\xa0, \xe7\x88\xb1\xe4\xbd\xa0\xe4\xbb\xac<3\xe5\xa4\xa7\xe5\xae\xb6, <3\xe5\xb9\xb4, \xe3\x81\x82\xe3\x82\x8a\xe3\x81\x8c\xe3\x81\xa8\xe3\x81\x86<3'
done
# The Nano tokenizer normalises the text it encodes.
seed chatterbox_nano_tokenizer marks_before_lead_byte '{"a": 0}\0\0{}\0'"$marks_before_lead_byte"
# LuxTTS: an empty lexicon (deflated), then an auxiliary table whose text the phonemizer reads.
seed luxtts_g2p numbers '\0\0{"phrases": {}, "homographs": {}, "flag_set": {}, "letters": {}, "t": "2/\xcc\xb24/ 12/\xcc\xb231/1999 \xe5\xa5\xbd\xe3\x80\x82110\xe4\xba\xba 3\xe3\x80\x825 $5"}'
seed luxtts_g2p mark_run "\\0\\0{\"phrases\": {}, \"homographs\": {}, \"flag_set\": {}, \"letters\": {}, \"t\": \"a${mark_run} \$${mixed_marks}5\"}"

# The readers of binary files get small sound files, written by a script: safetensors
# containers (a little-endian header length, the JSON header, the data), the float files and
# SentencePiece model of a Pocket pack, and the large JSON voice files.
/usr/bin/python3 - "$seeds" <<'PYTHON'
import json, os, struct, sys

seeds = sys.argv[1]

def write(target, name, data):
    os.makedirs(os.path.join(seeds, target), exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(seeds, target, name), "wb") as file:
        file.write(data)

def safetensors(tensors):
    header, data = {"__metadata__": {"format": "pt"}}, b""
    for name, dtype, shape, values in tensors:
        header[name] = {"dtype": dtype, "shape": shape,
                        "data_offsets": [len(data), len(data) + len(values)]}
        data += values
    text = json.dumps(header).encode()
    return struct.pack("<Q", len(text)) + text + data

def floats(count, value=0.25):
    return struct.pack("<%df" % count, *([value] * count))

def pocket_voice(layers, positions, offset):
    tensors = []
    for layer in range(layers):
        prefix = "transformer.layers.%d.self_attn/" % layer
        tensors.append((prefix + "cache", "F32", [2, 1, positions, 16, 64],
                        floats(positions * 2048, layer)))
        tensors.append((prefix + "offset", "I64", [1], struct.pack("<q", offset)))
    return safetensors(tensors)

write("pocket_tts_voice", "two_layers", pocket_voice(2, 2, 2))
write("pocket_tts_voice", "no_positions", pocket_voice(1, 0, 0))

def piece(text, score):
    body = b"\x0a" + bytes([len(text)]) + text + b"\x15" + struct.pack("<f", score)
    return b"\x0a" + bytes([len(body)]) + body

tokenizer = b"".join(piece(text, score) for text, score in
                     [("\u2581".encode(), -1.0), (b"a", -2.0), (b"<0x41>", -3.0)])
def pack(flags, files):
    return bytes([flags]) + b"".join(struct.pack("<H", len(f)) + f for f in files)
write("pocket_tts_pack", "sound", pack(0, [floats(32), floats(1024), tokenizer, floats(1024, 2)]))
write("pocket_tts_pack", "without_bos_before_voice", pack(8, [floats(32) + b"xyz", floats(2048), tokenizer, b""]))

write("chatterbox_tables", "voice_and_tables", safetensors([
    ("t3_cond_emb", "F32", [1, 1024], floats(1024)),
    ("prompt_feat", "F32", [2, 80], floats(160)),
    ("prompt_token", "I32", [1], struct.pack("<i", 6561)),
    ("embedding", "F16", [1, 192], b"\x00\x3c" * 192),
    ("text_emb", "F32", [2, 3], floats(6)),
    ("speech_emb", "F32", [3], floats(3)),
    ("text_pos_emb", "F16", [], b"\x00\x3c"),
    ("speech_pos_emb", "F32", [1, 1], floats(1)),
]))

def style(dims, value):
    planes = [[[value] * dims[2] for _ in range(dims[1])] for _ in range(dims[0])]
    return {"data": planes, "dims": dims, "type": "float32"}
write("supertonic3_voice_style", "sound", json.dumps(
    {"style_ttl": style([1, 50, 256], 0.125), "style_dp": style([1, 8, 16], -2)}))

write("supertonic3_unicode_indexer", "ascii", json.dumps(list(range(128))))

write("rovize_rud_v3_english_voice", "sound", json.dumps(
    {str(row): [0] * 255 + [row / 4] for row in range(1, 511)}))
PYTHON

# The small graphs the model runtime's tests run, written by the same script.
/usr/bin/python3 "$root/Tests/TestSupport/OnnxGraphs/write_test_graphs.py" "$seeds/onnx_model"
rm -f "$seeds/onnx_model"/*.data
