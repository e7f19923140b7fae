"""Writes stand-ins of the Parakeet ONNX exports, with the exports' exact tensor names, element
types and ranks, into the folder given:

    write_parakeet_exports.py FOLDER tdt-v2|tdt-v3|ctc [--real-size] [--no-config|--config-bands=N]
    write_parakeet_exports.py FOLDER tdt-v2|tdt-v3 [--int64-targets] [--rank2-length] [--misheard]

The flags --int64-targets and --rank2-length break the exports' contract on purpose: the
decoder-joint's "targets" are int64, or the encoder's "length" is [B, 1]; given together, and
with --config-bands=N, each changes a file of its own and leaves the others as they are. With
--misheard the transducer spells "brave" as "bravo", for the keyword spotter to mend. With
--no-config the export has no "config.json", as the CTC export's repository may not; with
--config-bands=N its "config.json" gives N mel bands whatever the encoder takes.

The transducer's stand-in hears tones. Its encoder averages the 128 mel bands over eight
frames (one encoder frame, 80 ms) and places band b in channel b of its 1024; its fused
prediction network and joint runs two recurrent tanh layers over the last token and the fed
back states, and its joint turns each word's three bands (WORD_BANDS) into that word's logit,
less a penalty while the word is the last one emitted, so a tone spoken across those bands
is heard as the word once. A word is emitted with duration 2, silence moves on by 1.

The CTC stand-in hears the same tones as the same words' CTC tokens (80 mel bands there). Its
vocabulary is a small byte-pair vocabulary learnt from the words, ordered as SentencePiece
orders one (the merges in the order they were learnt, then the characters), so that each word
is one piece its merges build.

With --real-size the models have the real models' inner sizes and random weights, for
benchmarks: their output means nothing.
"""

import json
import sys
from pathlib import Path

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = [helper.make_opsetid("", 17)]
FLOAT, INT32, INT64 = TensorProto.FLOAT, TensorProto.INT32, TensorProto.INT64
HIDDEN = 1024
STATE = 640
DURATIONS = 5
# The words the stand-ins know, with the mel band at the centre of each one's tone.
WORD_BANDS = {"hello": 24, "brave": 44, "new": 64, "world": 84}
CTC_WORD_BANDS = {"hello": 15, "brave": 28, "new": 40, "world": 53}


def tensor(name, element_type, shape):
    return helper.make_tensor_value_info(name, element_type, shape)


def constant(name, array):
    return numpy_helper.from_array(np.asarray(array), name)


def save(path, name, nodes, inputs, outputs, initializers):
    graph = helper.make_graph(nodes, name, inputs, outputs, initializers)
    model = helper.make_model(graph, opset_imports=OPSET, producer_name="talvoro-tests")
    model.ir_version = 8
    onnx.checker.check_model(model)
    onnx.save_model(model, str(path))


def vocabulary(pieces, words, spellings=None):
    """Piece i is "t<i>" but for the words, which take ids 1, 2, ... with a word mark."""
    spellings = spellings or {}
    names = [f"t{i}" for i in range(pieces)]
    names[0] = "<unk>"
    ids = {}
    for index, word in enumerate(words, start=1):
        names[index] = "\u2581" + spellings.get(word, word)
        ids[word] = index
    return names, ids


def byte_pair_vocabulary(pieces, words):
    """Learns merges over the marked words until each is one piece: "<unk>", the merges in
    the order learnt, the characters, then "t<i>" fillers."""
    corpus = [["\u2581"] + list(word) for word in words]
    characters = sorted({symbol for word in corpus for symbol in word})
    merged = []
    while True:
        counts = {}
        for word in corpus:
            for pair in zip(word, word[1:]):
                counts[pair] = counts.get(pair, 0) + 1
        if not counts:
            break
        best = max(counts, key=lambda pair: counts[pair])
        merged.append(best[0] + best[1])
        for index, word in enumerate(corpus):
            joined, position = [], 0
            while position < len(word):
                if position + 1 < len(word) and (word[position], word[position + 1]) == best:
                    joined.append(best[0] + best[1])
                    position += 2
                else:
                    joined.append(word[position])
                    position += 1
            corpus[index] = joined
    names = ["<unk>"] + merged + characters
    names += [f"t{i}" for i in range(len(names), pieces)]
    return names, {word: names.index("\u2581" + word) for word in words}


def write_config(folder, model_type, bands, flags):
    """config.json as the exports carry it, unless the flags leave it out or change its bands."""
    if "--no-config" in flags:
        return
    for flag in flags:
        if flag.startswith("--config-bands="):
            bands = int(flag.split("=", 1)[1])
    (folder / "config.json").write_text(json.dumps(
        {"model_type": model_type, "features_size": bands, "subsampling_factor": 8}))


def write_vocabulary(folder, names):
    lines = [f"{piece} {i}" for i, piece in enumerate(names)] + [f"<blk> {len(names)}"]
    (folder / "vocab.txt").write_text("\n".join(lines) + "\n", encoding="utf-8")


def word_detectors(channels, bands, ids, columns):
    """A [channels, columns] matrix whose column of each word averages its three bands."""
    detectors = np.zeros((channels, columns), dtype=np.float32)
    for word, band in bands.items():
        detectors[band - 1:band + 2, ids[word]] = 1.0 / 3.0
    return detectors


def encoder_nodes(features, real_size, rng):
    """audio_signal [B, F, T] -> pooled [B, F, T'] -> outputs [B, 1024, T']."""
    projection = np.zeros((HIDDEN, features, 1), dtype=np.float32)
    if real_size:
        projection = rng.standard_normal((HIDDEN, features, 1)).astype(np.float32) * 0.05
    else:
        for band in range(features):
            projection[band, band, 0] = 1.0
    nodes = [
        helper.make_node("AveragePool", ["audio_signal"], ["pooled"], kernel_shape=[8],
                         strides=[8], ceil_mode=1),
        helper.make_node("Conv", ["pooled", "projection"], ["projected"]),
    ]
    initializers = [constant("projection", projection)]
    last = "projected"
    if real_size:
        # The real encoder's cost is in layers of 1024 channels; two of them stand for it.
        for layer in range(2):
            weights = rng.standard_normal((HIDDEN, HIDDEN, 1)).astype(np.float32) * 0.03
            initializers.append(constant(f"layer{layer}", weights))
            nodes.append(helper.make_node("Conv", [last, f"layer{layer}"], [f"conv{layer}"]))
            nodes.append(helper.make_node("Tanh", [f"conv{layer}"], [f"act{layer}"]))
            last = f"act{layer}"
    nodes.append(helper.make_node("Identity", [last], ["outputs"]))
    # Frames of ceil(length / 8), as the pooling makes them.
    nodes += [
        helper.make_node("Add", ["length", "seven"], ["rounded_up"]),
        helper.make_node("Div", ["rounded_up", "eight"], ["encoded_lengths"]),
    ]
    initializers += [constant("seven", np.array(7, dtype=np.int64)),
                     constant("eight", np.array(8, dtype=np.int64))]
    return nodes, initializers


def write_encoder(folder, real_size, rng, length_shape=("batch",)):
    nodes, initializers = encoder_nodes(128, real_size, rng)
    save(folder / "encoder-model.int8.onnx", "encoder", nodes,
         [tensor("audio_signal", FLOAT, ["batch", 128, "frames"]),
          tensor("length", INT64, list(length_shape))],
         [tensor("outputs", FLOAT, ["batch", HIDDEN, "encoded_frames"]),
          tensor("encoded_lengths", INT64, ["batch"])], initializers)


def state_layers(embedded, recurrent):
    """Two tanh layers over the embedded last token, each carrying half its fed-back state."""
    return [
        helper.make_node("Gather", ["input_states_1", "zero"], ["previous0"], axis=0),
        helper.make_node("Gather", ["input_states_1", "one"], ["previous1"], axis=0),
        helper.make_node("Mul", ["previous0", recurrent], ["carried0"]),
        helper.make_node("Add", [embedded, "carried0"], ["pre0"]),
        helper.make_node("Tanh", ["pre0"], ["h0"]),
        helper.make_node("Mul", ["previous1", recurrent], ["carried1"]),
        helper.make_node("Add", ["h0", "carried1"], ["pre1"]),
        helper.make_node("Tanh", ["pre1"], ["h1"]),
        helper.make_node("Unsqueeze", ["h0", "axis0"], ["h0s"]),
        helper.make_node("Unsqueeze", ["h1", "axis0"], ["h1s"]),
        helper.make_node("Concat", ["h0s", "h1s"], ["output_states_1"], axis=0),
        helper.make_node("Add", ["input_states_2", "one_float"], ["output_states_2"]),
        helper.make_node("Identity", ["target_length"], ["prednet_lengths"]),
        helper.make_node("Squeeze", ["encoder_outputs", "axis2"], ["frame"]),
    ]


def word_joint(pieces, ids, targets_type):
    """The words' logits from their bands, less 16 times the state's memory of each word, placed
    among the logits of every piece (-20) and the blank (0); durations from the words' bands."""
    classes = pieces + 1
    words = len(ids)
    word_ids = np.array(list(ids.values()),
                        dtype=np.int64 if targets_type == INT64 else np.int32)
    embedding = np.zeros((words, STATE), dtype=np.float32)
    penalty = np.zeros((STATE, words), dtype=np.float32)
    placement = np.zeros((words, classes), dtype=np.float32)
    base = np.full(classes, -20.0, dtype=np.float32)
    base[pieces] = 0.0
    for column, index in enumerate(word_ids):
        embedding[column, column] = 3.0
        penalty[column, column] = -16.0
        placement[column, index] = 1.0
        base[index] = 0.0
    detectors = word_detectors(HIDDEN, WORD_BANDS, ids, classes)[:, word_ids]
    nodes = [
        helper.make_node("Equal", ["targets", "word_ids"], ["is_word"]),
        helper.make_node("Cast", ["is_word"], ["word_mask"], to=FLOAT),
        helper.make_node("MatMul", ["word_mask", "embedding"], ["embedded"]),
    ] + state_layers("embedded", "recurrent") + [
        helper.make_node("MatMul", ["frame", "detectors"], ["activity"]),
        helper.make_node("Mul", ["activity", "gain"], ["heard"]),
        helper.make_node("MatMul", ["h1", "penalty"], ["remembered"]),
        helper.make_node("Add", ["heard", "remembered"], ["word_sum"]),
        helper.make_node("Add", ["word_sum", "word_bias"], ["word_logits"]),
        helper.make_node("MatMul", ["word_logits", "placement"], ["placed"]),
        helper.make_node("Add", ["placed", "base"], ["token_logits"]),
        # Duration 2 while a word's tone sounds, else 1.
        helper.make_node("Sub", ["activity", "one_float"], ["excess"]),
        helper.make_node("Relu", ["excess"], ["loud"]),
        helper.make_node("ReduceSum", ["loud", "axis1"], ["loudness"], keepdims=1),
        helper.make_node("Mul", ["loudness", "duration_gain"], ["duration_push"]),
        helper.make_node("Add", ["duration_push", "duration_bias"], ["duration_logits"]),
    ]
    initializers = [
        constant("word_ids", word_ids), constant("embedding", embedding),
        constant("recurrent", np.float32(0.5)), constant("detectors", detectors),
        constant("gain", np.float32(3.0)), constant("penalty", penalty),
        constant("word_bias", np.float32(-3.0)), constant("placement", placement),
        constant("base", base),
        constant("duration_gain", np.array([0, 0, 2, 0, 0], dtype=np.float32)),
        constant("duration_bias", np.array([0, 1, 0, 0, 0], dtype=np.float32)),
    ]
    return nodes, initializers


def dense_joint(pieces, rng):
    """The real joint's sizes: an embedding of every piece, and the frame and the state each
    projected onto every logit; random weights."""
    classes = pieces + 1
    def random(shape, scale):
        return rng.standard_normal(shape).astype(np.float32) * scale
    nodes = [
        helper.make_node("Gather", ["embedding", "targets"], ["embedded3"]),
        helper.make_node("Squeeze", ["embedded3", "axis1"], ["embedded"]),
    ] + state_layers("embedded", "recurrent") + [
        helper.make_node("MatMul", ["frame", "from_frame"], ["frame_logits"]),
        helper.make_node("MatMul", ["h1", "from_state"], ["state_logits"]),
        helper.make_node("Add", ["frame_logits", "state_logits"], ["token_logits"]),
        helper.make_node("MatMul", ["h1", "durations"], ["duration_logits"]),
    ]
    initializers = [
        constant("embedding", random((classes, STATE), 0.1)),
        constant("recurrent", np.float32(0.5)),
        constant("from_frame", random((HIDDEN, classes), 0.02)),
        constant("from_state", random((STATE, classes), 0.02)),
        constant("durations", random((STATE, DURATIONS), 0.02)),
    ]
    return nodes, initializers


def write_decoder_joint(folder, pieces, ids, real_size, rng, targets_type=INT32):
    classes = pieces + 1  # the pieces, then the blank
    nodes, initializers = (dense_joint(pieces, rng) if real_size
                           else word_joint(pieces, ids, targets_type))
    nodes += [
        helper.make_node("Concat", ["token_logits", "duration_logits"], ["joined"], axis=1),
        helper.make_node("Reshape", ["joined", "output_shape"], ["outputs"]),
    ]
    initializers += [
        constant("zero", np.array(0, dtype=np.int64)),
        constant("one", np.array(1, dtype=np.int64)),
        constant("one_float", np.array(1.0, dtype=np.float32)),
        constant("axis0", np.array([0], dtype=np.int64)),
        constant("axis1", np.array([1], dtype=np.int64)),
        constant("axis2", np.array([2], dtype=np.int64)),
        constant("output_shape", np.array([-1, 1, 1, classes + DURATIONS], dtype=np.int64)),
    ]
    save(folder / "decoder_joint-model.int8.onnx", "decoder_joint", nodes,
         [tensor("encoder_outputs", FLOAT, ["batch", HIDDEN, 1]),
          tensor("targets", targets_type, ["batch", 1]),
          tensor("target_length", INT32, ["batch"]),
          tensor("input_states_1", FLOAT, [2, "batch", STATE]),
          tensor("input_states_2", FLOAT, [2, "batch", STATE])],
         [tensor("outputs", FLOAT, ["batch", 1, 1, classes + DURATIONS]),
          tensor("prednet_lengths", INT32, ["batch"]),
          tensor("output_states_1", FLOAT, [2, "batch", STATE]),
          tensor("output_states_2", FLOAT, [2, "batch", STATE])], initializers)


def write_transducer(folder, pieces, real_size, flags=()):
    rng = np.random.default_rng(7)
    spellings = {"brave": "bravo"} if "--misheard" in flags else {}
    names, ids = vocabulary(pieces, WORD_BANDS, spellings)
    write_vocabulary(folder, names)
    write_config(folder, "nemo-conformer-tdt", 128, flags)
    write_encoder(folder, real_size, rng,
                  ("batch", 1) if "--rank2-length" in flags else ("batch",))
    write_decoder_joint(folder, pieces, ids, real_size, rng,
                        INT64 if "--int64-targets" in flags else INT32)


def write_ctc(folder, real_size, flags=()):
    rng = np.random.default_rng(11)
    pieces = 1024
    names, ids = byte_pair_vocabulary(pieces, CTC_WORD_BANDS)
    write_vocabulary(folder, names)
    write_config(folder, "nemo-conformer-ctc", 80, flags)
    classes = pieces + 1
    weights = np.zeros((classes, 80, 1), dtype=np.float32)
    bias = np.full(classes, -20.0, dtype=np.float32)
    bias[pieces] = 0.0  # the blank
    # A word's logit is 20 times its bands' mean less 1: certain while its tone sounds, and
    # as unlikely as a real model finds a word that is not there everywhere else.
    for word, band in CTC_WORD_BANDS.items():
        weights[ids[word], band - 1:band + 2, 0] = 20.0 / 3.0
        bias[ids[word]] = -20.0
    if real_size:
        weights = rng.standard_normal(weights.shape).astype(np.float32) * 0.05
    nodes = [
        helper.make_node("AveragePool", ["audio_signal"], ["pooled"], kernel_shape=[8],
                         strides=[8], ceil_mode=1),
        helper.make_node("Conv", ["pooled", "weights", "bias"], ["logits"]),
        helper.make_node("Transpose", ["logits"], ["frames"], perm=[0, 2, 1]),
        helper.make_node("LogSoftmax", ["frames"], ["logprobs"], axis=-1),
    ]
    save(folder / "model.int8.onnx", "ctc", nodes,
         [tensor("audio_signal", FLOAT, ["batch", 80, "frames"]),
          tensor("length", INT64, ["batch"])],
         [tensor("logprobs", FLOAT, ["batch", "encoded_frames", classes])],
         [constant("weights", weights), constant("bias", bias)])


def main():
    folder = Path(sys.argv[1])
    kind = sys.argv[2]
    flags = sys.argv[3:]
    real_size = "--real-size" in flags
    folder.mkdir(parents=True, exist_ok=True)
    if kind == "tdt-v2":
        write_transducer(folder, 1024, real_size, flags)
    elif kind == "tdt-v3":
        write_transducer(folder, 8192, real_size, flags)
    elif kind == "ctc":
        write_ctc(folder, real_size, flags)
    else:
        sys.exit(f"unknown export {kind}")


if __name__ == "__main__":
    main()
