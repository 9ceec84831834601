// Runs an ONNX model with ONNX Runtime: reads rows of comma-separated inputs
// from a file, decides them all in one batch and prints, per row, the
// decision and the values, each number as its shortest exact text.
// Usage: node ort_decide.js MODULE_DIR MODEL.onnx ROWS.txt [double|float]
const path = require('path');
const fs = require('fs');
const ort = require(path.join(process.argv[2], 'node_modules', 'onnxruntime-node'));

(async () => {
  const rows = fs.readFileSync(process.argv[4], 'utf8').split('\n').filter((l) => l.length > 0)
    .map((l) => l.split(',').map(Number));
  const session = await ort.InferenceSession.create(process.argv[3]);
  const n = rows.length, inputs = n > 0 ? rows[0].length : 0;
  const float = process.argv[5] === 'float';
  const data = float ? new Float32Array(n * inputs) : new Float64Array(n * inputs);
  rows.forEach((r, i) => r.forEach((x, k) => { data[i * inputs + k] = x; }));
  const out = await session.run({ inputs: new ort.Tensor(float ? 'float32' : 'float64', data, [n, inputs]) });
  const decision = out.decision.data, values = out.values.data, outputs = out.values.dims[1];
  const lines = [];
  for (let i = 0; i < n; ++i) {
    const v = Array.from(values.slice(i * outputs, (i + 1) * outputs), (x) => x.toString());
    lines.push([decision[i].toString(), ...v].join(','));
  }
  process.stdout.write(lines.join('\n') + '\n');
})().catch((e) => { process.stderr.write(String(e) + '\n'); process.exit(1); });
