// The Eclipse project's own Sparkplug B codec (npm sparkplug-payload, pinned in
// sparkplug-codec/package-lock.json and found through NODE_PATH) as the tests'
// independent decoder of what the station sends, and encoder of what a host
// sends it.
//
//   node sparkplug_codec.js decode   base64 payloads on stdin, one a line
//   node sparkplug_codec.js encode   JSON payloads on stdin, one a line
//
// A decode line may go on, after a space, with a JSON object of datatype
// codes by alias ({"4": 3, ...}): a metric sent by alias without datatype
// gets its datatype from there before the codec reads it, as a host takes it
// from the birth (the codec reads a value only through the datatype sent
// with it, and gives null otherwise).
//
// One JSON object a line on stdout for each line in: {"payload": {...}} or
// {"base64": "..."}, or {"error": "..."} where the codec refused it. In the
// JSON, 64-bit integers (Long) are decimal strings, exact; bytes are base64.
// On the way in, a decimal string stands for a 64-bit value where the
// metric's type (or a property's) is Int64, UInt64 or DateTime, and for the
// payload's timestamp and seq and a metric's alias and timestamp.
'use strict';

const readline = require('readline');

let codec;
let Long;
try {
    codec = require('sparkplug-payload').get('spBv1.0');
    Long = require('long');
} catch (e) {
    process.stderr.write(`sparkplug-payload not found (NODE_PATH=${process.env.NODE_PATH}): ${e.message}\n`);
    process.exit(3);
}

// JSON-safe copy of what the codec decoded.
function plain(v) {
    if (v === null || v === undefined)
        return v === null ? null : undefined;
    if (Long.isLong(v))
        return v.toString();
    if (v instanceof Uint8Array)
        return Buffer.from(v).toString('base64');
    if (Array.isArray(v))
        return v.map(plain);
    if (typeof v === 'number' && !Number.isFinite(v))
        return String(v); // NaN, Infinity: JSON has no such numbers
    if (typeof v === 'object') {
        const out = {};
        for (const k of Object.keys(v))
            out[k] = plain(v[k]);
        return out;
    }
    return v;
}

const wide = new Set(['Int64', 'UInt64', 'DateTime']);

function long(v, unsigned) {
    return typeof v === 'string' ? Long.fromString(v, unsigned) : v;
}

function typed(holder) {
    if (wide.has(holder.type) && typeof holder.value === 'string')
        holder.value = Long.fromString(holder.value, holder.type !== 'Int64');
    if (holder.properties)
        for (const k of Object.keys(holder.properties))
            typed(holder.properties[k]);
}

function fromJson(p) {
    for (const k of ['timestamp', 'seq'])
        if (k in p)
            p[k] = long(p[k], true);
    for (const m of p.metrics || []) {
        for (const k of ['alias', 'timestamp'])
            if (k in m)
                m[k] = long(m[k], true);
        typed(m);
    }
    return p;
}

// ---- Datatypes by alias, written into the protocol buffer as it travels ----

function readVarint(buf, pos) {
    let v = 0n;
    let shift = 0n;
    for (;;) {
        if (pos >= buf.length)
            throw new Error('truncated varint');
        const b = buf[pos++];
        v |= BigInt(b & 0x7f) << shift;
        if (!(b & 0x80))
            return [v, pos];
        shift += 7n;
    }
}

function varint(v) {
    const out = [];
    let n = BigInt(v);
    do {
        let b = Number(n & 0x7fn);
        n >>= 7n;
        if (n)
            b |= 0x80;
        out.push(b);
    } while (n);
    return Buffer.from(out);
}

// The end of the field whose value starts at pos.
function skip(buf, pos, wireType) {
    switch (wireType) {
    case 0n: return readVarint(buf, pos)[1];
    case 1n: return pos + 8;
    case 5n: return pos + 4;
    case 2n: {
        const [len, start] = readVarint(buf, pos);
        return start + Number(len);
    }
    default: throw new Error(`wire type ${wireType}`);
    }
}

function typedMetric(metric, types) {
    let alias = null;
    let hasType = false;
    for (let pos = 0; pos < metric.length;) {
        const [key, at] = readVarint(metric, pos);
        const field = key >> 3n;
        if (field === 2n && (key & 7n) === 0n)
            alias = readVarint(metric, at)[0].toString();
        if (field === 4n)
            hasType = true;
        pos = skip(metric, at, key & 7n);
    }
    if (hasType || alias === null || !(alias in types))
        return metric;
    return Buffer.concat([metric, varint(4 << 3), varint(types[alias])]);
}

// The payload with every metric (field 2) given its datatype by alias.
function withTypes(buf, types) {
    const parts = [];
    for (let pos = 0; pos < buf.length;) {
        const [key, at] = readVarint(buf, pos);
        const end = skip(buf, at, key & 7n);
        if (key >> 3n === 2n && (key & 7n) === 2n) {
            const [len, start] = readVarint(buf, at);
            const metric = typedMetric(buf.subarray(start, start + Number(len)), types);
            parts.push(varint(key), varint(metric.length), metric);
        } else {
            parts.push(buf.subarray(pos, end));
        }
        pos = end;
    }
    return Buffer.concat(parts);
}

const mode = process.argv[2];
if (mode !== 'decode' && mode !== 'encode') {
    process.stderr.write('usage: sparkplug_codec.js decode|encode\n');
    process.exit(2);
}

const lines = readline.createInterface({ input: process.stdin, terminal: false });
lines.on('line', (line) => {
    let out;
    try {
        if (mode === 'decode') {
            const [base64, types] = line.trim().split(' ', 2);
            let bytes = Buffer.from(base64, 'base64');
            if (types)
                bytes = withTypes(bytes, JSON.parse(types));
            out = { payload: plain(codec.decodePayload(new Uint8Array(bytes))) };
        } else {
            const bytes = codec.encodePayload(fromJson(JSON.parse(line)));
            out = { base64: Buffer.from(bytes).toString('base64') };
        }
    } catch (e) {
        out = { error: String(e && e.message ? e.message : e) };
    }
    process.stdout.write(JSON.stringify(out) + '\n');
});
