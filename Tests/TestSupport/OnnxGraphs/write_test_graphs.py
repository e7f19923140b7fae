"""Writes the small ONNX graphs the model runtime's tests run, into the folder given.

Every graph is opset 17. Their arithmetic is simple enough that a test computes the expected
outputs itself; the weights below are the ones the tests repeat.
"""

import sys
from pathlib import Path

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = [helper.make_opsetid("", 17)]
FLOAT = TensorProto.FLOAT


def tensor(name, element_type, shape):
    return helper.make_tensor_value_info(name, element_type, shape)


def save(folder, name, nodes, inputs, outputs, initializers=(), external=False, check=True):
    graph = helper.make_graph(nodes, name, inputs, outputs, list(initializers))
    model = helper.make_model(graph, opset_imports=OPSET, producer_name="talvoro-tests")
    model.ir_version = 8
    if check:
        onnx.checker.check_model(model)
    path = folder / f"{name}.onnx"
    if external:
        onnx.save_model(model, str(path), save_as_external_data=True,
                        all_tensors_to_one_file=True, location=f"{name}.onnx.data",
                        size_threshold=0)
    else:
        onnx.save_model(model, str(path))


def doubling(folder):
    """y = x + x over [N, 3] for every element type the model layer carries."""
    for suffix, element_type in [("float32", FLOAT), ("float64", TensorProto.DOUBLE),
                                 ("int32", TensorProto.INT32), ("int64", TensorProto.INT64)]:
        save(folder, f"double_{suffix}", [helper.make_node("Add", ["x", "x"], ["y"])],
             [tensor("x", element_type, ["batch", 3])], [tensor("y", element_type, ["batch", 3])])
    # Half precision is added in single precision, as the runtime's CPU kernels do it.
    save(folder, "double_float16", [
        helper.make_node("Cast", ["x"], ["wide"], to=FLOAT),
        helper.make_node("Add", ["wide", "wide"], ["sum"]),
        helper.make_node("Cast", ["sum"], ["y"], to=TensorProto.FLOAT16),
    ], [tensor("x", TensorProto.FLOAT16, ["batch", 3])],
        [tensor("y", TensorProto.FLOAT16, ["batch", 3])])


def affine(folder):
    """y = x . W + b with x of the fixed shape [2, 3], W[i][j] = i + 2j / 10, b[j] = j."""
    weights = np.array([[i + 2 * j / 10 for j in range(4)] for i in range(3)], dtype=np.float32)
    bias = np.arange(4, dtype=np.float32)
    for name, external in [("affine", False), ("affine_external", True)]:
        save(folder, name, [
            helper.make_node("MatMul", ["x", "W"], ["xW"]),
            helper.make_node("Add", ["xW", "b"], ["y"]),
        ], [tensor("x", FLOAT, [2, 3])], [tensor("y", FLOAT, [2, 4])],
            [numpy_helper.from_array(weights, "W"), numpy_helper.from_array(bias, "b")],
            external=external)


def two_outputs(folder):
    """total = sum of x, negated = -x."""
    save(folder, "two_outputs", [
        helper.make_node("ReduceSum", ["x"], ["total"], keepdims=1),
        helper.make_node("Neg", ["x"], ["negated"]),
    ], [tensor("x", FLOAT, [1, "n"])], [tensor("total", FLOAT, [1, 1]),
                                         tensor("negated", FLOAT, [1, "n"])])


def recurrent(folder):
    """state_out = tanh(0.5 x + 0.25 state); output = sum of state_out."""
    save(folder, "recurrent", [
        helper.make_node("Mul", ["x", "half"], ["scaled_x"]),
        helper.make_node("Mul", ["state", "quarter"], ["scaled_state"]),
        helper.make_node("Add", ["scaled_x", "scaled_state"], ["pre"]),
        helper.make_node("Tanh", ["pre"], ["state_out"]),
        helper.make_node("ReduceSum", ["state_out"], ["output"], keepdims=0),
    ], [tensor("x", FLOAT, [1, 4]), tensor("state", FLOAT, [1, 4])],
        [tensor("output", FLOAT, []), tensor("state_out", FLOAT, [1, 4])],
        [numpy_helper.from_array(np.array(0.5, dtype=np.float32), "half"),
         numpy_helper.from_array(np.array(0.25, dtype=np.float32), "quarter")])


def scalars(folder):
    """scaled = x * k for an int64 scalar k; count = the number of elements of x, int64."""
    save(folder, "scalars", [
        helper.make_node("Cast", ["k"], ["factor"], to=FLOAT),
        helper.make_node("Mul", ["x", "factor"], ["scaled"]),
        helper.make_node("Size", ["x"], ["count"]),
    ], [tensor("x", FLOAT, ["n"]), tensor("k", TensorProto.INT64, [])],
        [tensor("scaled", FLOAT, ["n"]), tensor("count", TensorProto.INT64, [])])


def lengths(folder):
    """An encoder-like graph with its own names and integer widths:
    features float32 [1, N] -> doubled, feature_count int64 [1] -> passed on,
    token int32 [1] -> token + 1."""
    save(folder, "lengths", [
        helper.make_node("Add", ["features", "features"], ["doubled"]),
        helper.make_node("Identity", ["feature_count"], ["frame_count"]),
        helper.make_node("Add", ["token", "one"], ["next_token"]),
    ], [tensor("features", FLOAT, [1, "n"]), tensor("feature_count", TensorProto.INT64, [1]),
        tensor("token", TensorProto.INT32, [1])],
        [tensor("doubled", FLOAT, [1, "n"]), tensor("frame_count", TensorProto.INT64, [1]),
         tensor("next_token", TensorProto.INT32, [1])],
        [numpy_helper.from_array(np.array([1], dtype=np.int32), "one")])


def boolean_output(folder):
    """positive = x > 0, a bool output no model feature carries."""
    save(folder, "boolean_output", [
        helper.make_node("Greater", ["x", "zero"], ["positive"]),
    ], [tensor("x", FLOAT, ["n"])], [tensor("positive", TensorProto.BOOL, ["n"])],
        [numpy_helper.from_array(np.array(0, dtype=np.float32), "zero")])


def reshape(folder):
    """y = x reshaped to [2, 3], which the runtime refuses for any x without six elements."""
    save(folder, "reshape", [helper.make_node("Reshape", ["x", "shape"], ["y"])],
         [tensor("x", FLOAT, ["n"])], [tensor("y", FLOAT, [2, 3])],
         [numpy_helper.from_array(np.array([2, 3], dtype=np.int64), "shape")])


def reshape_to(folder):
    """y = x reshaped to the shape given, though the graph declares y as [2, 3]."""
    save(folder, "reshape_to", [helper.make_node("Reshape", ["x", "shape"], ["y"])],
         [tensor("x", FLOAT, ["n"]), tensor("shape", TensorProto.INT64, [2])],
         [tensor("y", FLOAT, [2, 3])])


def escaping_weights(folder):
    """y = x + W, W's weights named in a file outside the model's folder, which a model from
    the network must not be able to read."""
    weights = numpy_helper.from_array(np.zeros(4, dtype=np.float32), "W")
    weights.ClearField("raw_data")
    weights.data_location = TensorProto.EXTERNAL
    for key, value in [("location", "../outside.data"), ("length", "16")]:
        entry = weights.external_data.add()
        entry.key, entry.value = key, value
    (folder.parent / "outside.data").write_bytes(bytes(16))
    save(folder, "escaping_weights", [helper.make_node("Add", ["x", "W"], ["y"])],
         [tensor("x", FLOAT, [4])], [tensor("y", FLOAT, [4])], [weights], check=False)


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for write in (doubling, affine, two_outputs, recurrent, scalars, lengths, boolean_output,
                  reshape, reshape_to, escaping_weights):
        write(folder)


if __name__ == "__main__":
    main()
