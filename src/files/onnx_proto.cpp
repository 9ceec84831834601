/*
 * Serialises the few ONNX protobuf messages an exported network needs, writing the wire format by
 * hand: Message appends keyed fields to a byte string, and the free functions build tensors,
 * attributes, nodes and value infos out of Messages. Model::Bytes then nests them into a
 * GraphProto and a ModelProto. Nested messages are written complete and then copied in as
 * length-delimited fields, so a child has to be finished before Sub is called with it.
 */
#include "files/onnx_proto.h"

#include <cstring>

namespace ks::onnx {

namespace {

// Copies the values' object bytes unchanged, so the byte order is the host's.
template <class T>
std::string RawBytes(const std::vector<T>& values) {
    // The format's raw data is little-endian, as every machine this builds for.
    std::string raw(values.size() * sizeof(T), '\0');
    // memcpy must not get a null pointer even for zero bytes, and data() of an empty vector may be
    // null, so an empty vector yields an empty string without the call.
    if (!values.empty()) std::memcpy(raw.data(), values.data(), raw.size());
    return raw;
}

}  // namespace

// Base-128 varint, low seven bits first, with the high bit set on every byte but the last; 300
// becomes 0xAC 0x02. A negative int64 cast to uint64 always takes ten bytes.
void Message::PutVarint(std::uint64_t value) {
    while (value >= 0x80) {
        m_data += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    m_data += static_cast<char>(value);
}

// The key is the field number shifted left three bits, or-ed with the wire type (0 varint, 2
// length-delimited): field 1 as bytes is 0x0A, and field 20 as a varint is 160, written as 0xA0
// 0x01.
void Message::Key(int field, int wireType) { PutVarint((static_cast<std::uint64_t>(field) << 3) | static_cast<std::uint64_t>(wireType)); }

void Message::Varint(int field, std::uint64_t value) {
    Key(field, 0);
    PutVarint(value);
}

void Message::Bytes(int field, const std::string& bytes) {
    Key(field, 2);
    PutVarint(bytes.size());
    m_data += bytes;
}

void Message::PackedInt64(int field, const std::vector<std::int64_t>& values) {
    Message packed;
    // Packed repeated field: the varints are concatenated with no keys, then written once as a
    // single length-delimited field.
    for (std::int64_t v : values) packed.PutVarint(static_cast<std::uint64_t>(v));
    Bytes(field, packed.m_data);
}

// TensorProto: dims 1, data_type 2, name 8, raw_data 9.
Message Tensor(const std::string& name, ElementType type, const std::vector<std::int64_t>& dims, const std::string& raw) {
    Message t;
    // With no dims the field is left out, which ONNX reads as a scalar.
    if (!dims.empty()) t.PackedInt64(1, dims);
    t.Varint(2, static_cast<std::uint64_t>(type));
    t.Bytes(8, name);
    t.Bytes(9, raw);
    return t;
}

Message DoubleTensor(const std::string& name, const std::vector<std::int64_t>& dims, const std::vector<double>& values) {
    return Tensor(name, kDouble, dims, RawBytes(values));
}

Message FloatTensor(const std::string& name, const std::vector<std::int64_t>& dims, const std::vector<float>& values) {
    return Tensor(name, kFloat, dims, RawBytes(values));
}

Message Int64Tensor(const std::string& name, const std::vector<std::int64_t>& dims, const std::vector<std::int64_t>& values) {
    return Tensor(name, kInt64, dims, RawBytes(values));
}

Message Int32Tensor(const std::string& name, const std::vector<std::int64_t>& dims, const std::vector<std::int32_t>& values) {
    return Tensor(name, kInt32, dims, RawBytes(values));
}

Message BoolTensor(const std::string& name, const std::vector<std::int64_t>& dims, const std::vector<bool>& values) {
    std::string raw;
    // std::vector<bool> has no data() to copy from, so each element is written as one byte, 0 or
    // 1.
    for (bool b : values) raw += static_cast<char>(b ? 1 : 0);
    return Tensor(name, kBool, dims, raw);
}

// AttributeProto: name 1, i 3, ints 8, type 20 (INT 2, INTS 7).
Message IntAttribute(const std::string& name, std::int64_t value) {
    Message a;
    a.Bytes(1, name);
    a.Varint(3, static_cast<std::uint64_t>(value));
    // The type field tells readers which of the value fields holds the attribute; INT reads field
    // 3.
    a.Varint(20, 2);
    return a;
}

Message IntsAttribute(const std::string& name, const std::vector<std::int64_t>& values) {
    Message a;
    a.Bytes(1, name);
    // Each int is written as its own unpacked field 8, and the type is set to INTS even when the
    // list is empty.
    for (std::int64_t v : values) a.Varint(8, static_cast<std::uint64_t>(v));
    a.Varint(20, 7);
    return a;
}

// NodeProto: input 1, output 2, name 3, op_type 4, attribute 5.
Message Node(const std::string& op, const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
             const std::vector<Message>& attributes) {
    Message n;
    for (const std::string& i : inputs) n.Bytes(1, i);
    for (const std::string& o : outputs) n.Bytes(2, o);
    // The node's name is its first output, or the operator's name when there are no outputs.
    n.Bytes(3, outputs.empty() ? op : outputs.front());
    n.Bytes(4, op);
    for (const Message& a : attributes) n.Sub(5, a);
    return n;
}

// ValueInfoProto: name 1, type 2; TypeProto: tensor_type 1; Tensor: elem_type 1,
// shape 2; TensorShapeProto: dim 1; Dimension: dim_value 1, dim_param 2.
Message ValueInfo(const std::string& name, ElementType type, const std::vector<std::int64_t>& dims) {
    Message shape;
    for (std::int64_t d : dims) {
        Message dim;
        // Every negative dimension becomes the same symbolic name, so all batch dimensions of the
        // graph's inputs and outputs are tied together.
        if (d < 0)
            dim.Bytes(2, "batch");
        else
            dim.Varint(1, static_cast<std::uint64_t>(d));
        shape.Sub(1, dim);
    }
    Message tensor;
    tensor.Varint(1, static_cast<std::uint64_t>(type));
    tensor.Sub(2, shape);
    Message typeProto;
    typeProto.Sub(1, tensor);
    Message v;
    v.Bytes(1, name);
    v.Sub(2, typeProto);
    return v;
}

// ModelProto: ir_version 1, producer_name 2, producer_version 3, doc_string 6,
// graph 7, opset_import 8, metadata_props 14. GraphProto: node 1, name 2,
// initializer 5, input 11, output 12. OperatorSetIdProto: domain 1, version 2.
std::string Model::Bytes() const {
    Message graph;
    // Nodes go out in the order they were added, and ONNX expects that order to be topological.
    for (const Message& n : nodes) graph.Sub(1, n);
    graph.Bytes(2, graphName);
    for (const Message& t : initializers) graph.Sub(5, t);
    for (const Message& i : inputs) graph.Sub(11, i);
    for (const Message& o : outputs) graph.Sub(12, o);
    Message model;
    // IR version 7 is the one of opset 13; it is written regardless of the opset field.
    model.Varint(1, 7);
    model.Bytes(2, "Kestrine");
    model.Bytes(3, producerVersion);
    if (!docString.empty()) model.Bytes(6, docString);
    model.Sub(7, graph);
    Message opsetId;
    // An empty domain is the default ONNX operator set.
    opsetId.Bytes(1, "");
    opsetId.Varint(2, static_cast<std::uint64_t>(opset));
    model.Sub(8, opsetId);
    for (const auto& [key, value] : metadata) {
        Message entry;
        entry.Bytes(1, key);
        entry.Bytes(2, value);
        model.Sub(14, entry);
    }
    return model.Data();
}

}  // namespace ks::onnx
