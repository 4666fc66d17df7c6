#!/usr/bin/env node
// Build step: takes the standard Faust library texts out of the pinned faustwasm
// package, applies the plug-in's changes, adds zelvorin.lib and writes the set
// (CRLF line ends) plus a C++ source that embeds it with a name-keyed table.
//
// Usage: extract-faust-libraries.js --tarball FILE --sha256-file FILE
//                                   --zelvorin FILE --out FOLDER
// Writes FOLDER/libraries/*.lib and FOLDER/FaustLibraryTexts.cpp.
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const expectedVersion = '2.74.0';

// The standard texts the plug-in ships; the package's doc.lib, mi.lib,
// motion.lib and tubes.lib are left out.
const standardStems = [
    'aanl', 'all', 'analyzers', 'basics', 'compressors', 'debug', 'delays', 'demos', 'dx7', 'effect',
    'env', 'envelopes', 'fds', 'filter', 'filters', 'hoa', 'hysteresis', 'instruments', 'interpolators',
    'lfo', 'linearalgebra', 'math', 'maths', 'maxmsp', 'misceffects', 'music', 'noises', 'operator',
    'oscillator', 'oscillators', 'phaflangers', 'physmodels', 'pitchenv', 'platform', 'quantizers',
    'reducemaps', 'reverbs', 'routes', 'sf', 'signals', 'soundfiles', 'spats', 'stdfaust', 'synths',
    'tonestacks', 'vaeffects', 'version', 'wdmodels', 'webaudio',
];

const modifiedFirstLine = '// Modified by Zelvorin for distribution in its plugin.';

function fail(message) {
    process.stderr.write(`extract-faust-libraries: ${message}\n`);
    process.exit(1);
}

function parseArguments(argv) {
    const options = {};
    for (let i = 0; i < argv.length; i += 2) {
        const key = argv[i];
        if (!key.startsWith('--') || i + 1 >= argv.length)
            fail(`unexpected argument ${key}`);
        options[key.slice(2)] = argv[i + 1];
    }
    for (const required of ['tarball', 'sha256-file', 'zelvorin', 'out'])
        if (!options[required])
            fail(`missing --${required}`);
    return options;
}

// ---------------------------------------------------------------- package

function verifiedTarball(tarballPath, hashPath) {
    if (!fs.existsSync(tarballPath))
        fail(`${tarballPath} is missing: run tools/fetch-faust-libraries.sh first`);
    const expected = fs.readFileSync(hashPath, 'utf8').trim().split(/\s+/)[0].toLowerCase();
    const bytes = fs.readFileSync(tarballPath);
    const actual = crypto.createHash('sha256').update(bytes).digest('hex');
    if (actual !== expected)
        fail(`${tarballPath} has SHA-256 ${actual}, expected ${expected}: refusing to read it`);
    return bytes;
}

// The regular files of a gzipped ustar archive, by path.
function untar(gzipped) {
    const tar = zlib.gunzipSync(gzipped);
    const files = new Map();
    let longName = null;
    for (let offset = 0; offset + 512 <= tar.length;) {
        const header = tar.subarray(offset, offset + 512);
        if (header.every((b) => b === 0))
            break;
        const field = (start, length) => {
            const raw = header.subarray(start, start + length);
            const zero = raw.indexOf(0);
            return raw.subarray(0, zero < 0 ? length : zero).toString('utf8');
        };
        const size = parseInt(field(124, 12).trim() || '0', 8);
        const type = field(156, 1) || '0';
        const prefix = field(345, 155);
        let name = longName || (prefix ? `${prefix}/${field(0, 100)}` : field(0, 100));
        longName = null;
        const body = tar.subarray(offset + 512, offset + 512 + size);
        if (type === 'L')
            longName = body.toString('utf8').replace(/\0+$/, '');
        else if (type === '0' || type === '7')
            files.set(name, body);
        offset += 512 + Math.ceil(size / 512) * 512;
    }
    return files;
}

// The .lib texts listed in the Emscripten file-package table of libfaust-wasm.js.
function libraryTexts(files) {
    const script = files.get('package/libfaust-wasm/libfaust-wasm.js');
    const data = files.get('package/libfaust-wasm/libfaust-wasm.data');
    if (!script || !data)
        fail('the package lacks libfaust-wasm/libfaust-wasm.js or libfaust-wasm.data');
    const entry = /\{filename:"\/usr\/share\/faust\/([A-Za-z0-9_]+\.lib)",start:(\d+),end:(\d+)\}/g;
    const decoder = new TextDecoder('utf-8', { fatal: true });
    const texts = new Map();
    for (const match of script.toString('utf8').matchAll(entry)) {
        const start = Number(match[2]);
        const end = Number(match[3]);
        if (end < start || end > data.length)
            fail(`bad range for ${match[1]}`);
        let text;
        try {
            text = decoder.decode(data.subarray(start, end));
        } catch (error) {
            fail(`${match[1]} is not UTF-8`);
        }
        texts.set(match[1].slice(0, -4), text.replace(/^\uFEFF/, '').replace(/\r\n/g, '\n'));
    }
    return texts;
}

function checkVersion(versionText) {
    const match = /^version\s*=\s*(\d+)\s*,[^\n]*\n\s*(\d+)\s*,[^\n]*\n\s*(\d+)\s*;/m.exec(versionText);
    const found = match ? `${match[1]}.${match[2]}.${match[3]}` : 'no version';
    if (found !== expectedVersion)
        fail(`version.lib says ${found}, expected ${expectedVersion}`);
}

// ---------------------------------------------------------------- editing

const docHeader = /^\/\/-+\s*`\((\w+)\.\)(\w+)`/;
const sectionHeader = /^(\/\/={3,}\s*[^=\s]|\/\/#{3,}|\/{4,})/;

function withHeader(text, changeLines) {
    return [modifiedFirstLine, ...changeLines.map((line) => `// ${line}`)].join('\n') + '\n' + text;
}

function removeLines(text, pattern, expectedCount, what) {
    const lines = text.split('\n');
    const kept = lines.filter((line) => !pattern.test(line));
    if (lines.length - kept.length !== expectedCount)
        fail(`expected ${expectedCount} ${what}, found ${lines.length - kept.length}`);
    return kept.join('\n');
}

// Removes each named definition together with its documentation block: from its
// `(prefix.)name` header up to the next header or section. A section left with
// no documented definition is removed as well.
function removeDefinitions(text, prefix, names) {
    const lines = text.split('\n');
    const isBoundary = (line) => docHeader.test(line) || sectionHeader.test(line);
    const removed = new Array(lines.length).fill(false);
    for (const name of names) {
        const starts = [];
        lines.forEach((line, i) => {
            const match = docHeader.exec(line);
            if (match && match[1] === prefix && match[2] === name)
                starts.push(i);
        });
        if (starts.length !== 1)
            fail(`expected one documentation header for ${prefix}.${name}, found ${starts.length}`);
        let end = starts[0] + 1;
        while (end < lines.length && !isBoundary(lines[end]))
            ++end;
        for (let i = starts[0]; i < end; ++i)
            removed[i] = true;
    }

    for (let start = 0; start < lines.length; ++start) {
        if (removed[start] || !sectionHeader.test(lines[start]) || !/^\/\/=/.test(lines[start]))
            continue;
        let end = start + 1;
        while (end < lines.length && !(sectionHeader.test(lines[end]) && !/^\/\/=+\s*$/.test(lines[end])))
            ++end;
        let hadDefinitions = false;
        let keepsDefinitions = false;
        for (let i = start + 1; i < end; ++i) {
            if (docHeader.test(lines[i])) {
                hadDefinitions = true;
                keepsDefinitions = keepsDefinitions || !removed[i];
            }
        }
        if (hadDefinitions && !keepsDefinitions)
            for (let i = start; i < end; ++i)
                removed[i] = true;
    }

    const kept = lines.filter((line, i) => !removed[i]).join('\n');
    for (const name of names)
        if (new RegExp(`^\\s*${name}\\s*[(=]`, 'm').test(kept) || new RegExp(`^declare ${name}\\b`, 'm').test(kept))
            fail(`${prefix}.${name} is still defined after its removal`);
    return kept;
}

const ownParallelOperators = `//=================================Parallel Operators=========================================
// Zelvorin's versions of the operations on N parallel inputs: the inputs are
// reduced as a balanced tree, so the depth grows with log2(N) instead of N.
//
// * \`parallelOp(op,N)\`: op applied to N parallel inputs
// * \`parallelMax(N)\`: the max of N parallel inputs
// * \`parallelMin(N)\`: the min of N parallel inputs
// * \`parallelMean(N)\`: the mean of N parallel inputs
// * \`parallelRMS(N)\`: the RMS of N parallel inputs

//-----------------------------\`(ba.)parallelOp\`-----------------------------
// Apply a commutative and associative binary operation \`op\` (max, min, +)
// to N parallel inputs: one input is passed on, two go through \`op\`, more
// are split into int(N/2) and N-int(N/2) inputs, each half is reduced and the
// two results are combined with \`op\`.
//
// #### Usage
//
// \`\`\`
// si.bus(N) : parallelOp(op,N) : _
// \`\`\`
//
// Where:
//
// * \`N\`: the number of parallel inputs known at compile time
// * \`op\`: a commutative and associative binary operation
//----------------------------------------------------
parallelOp(op,1) = _;
parallelOp(op,2) = op;
parallelOp(op,n) = parallelOp(op,int(n/2)), parallelOp(op,n-int(n/2)) : op;

//---------------------------\`(ba.)parallelMax\`---------------------------------
// The maximum of N parallel inputs.
//
// #### Usage
//
// \`\`\`
// si.bus(N) : parallelMax(N) : _
// \`\`\`
//----------------------------------------------------
parallelMax(n) = parallelOp(max,n);

//---------------------------\`(ba.)parallelMin\`---------------------------------
// The minimum of N parallel inputs.
//
// #### Usage
//
// \`\`\`
// si.bus(N) : parallelMin(N) : _
// \`\`\`
//----------------------------------------------------
parallelMin(n) = parallelOp(min,n);

//---------------------------\`(ba.)parallelMean\`---------------------------------
// The mean of N parallel inputs.
//
// #### Usage
//
// \`\`\`
// si.bus(N) : parallelMean(N) : _
// \`\`\`
//----------------------------------------------------
parallelMean(n) = parallelOp(+,n) : /(n);

//---------------------------\`(ba.)parallelRMS\`---------------------------------
// The RMS of N parallel inputs: each input squared, then the mean, then the
// square root.
//
// #### Usage
//
// \`\`\`
// si.bus(N) : parallelRMS(N) : _
// \`\`\`
//----------------------------------------------------
parallelRMS(n) = par(i, n, pow(2)) : parallelMean(n) : sqrt;

`;

// Replaces the "Parallel Operators" section, with the comment lines that
// introduce it, by the plug-in's own operators.
function replaceParallelOperators(text) {
    const lines = text.split('\n');
    const start = lines.findIndex((line) => /^\/\/=+Parallel Operators=+/.test(line));
    if (start < 0)
        fail('basics.lib has no Parallel Operators section');
    let first = start;
    while (first > 0 && lines[first - 1].startsWith('//'))
        --first;
    let end = start + 1;
    while (end < lines.length && !sectionHeader.test(lines[end]))
        ++end;
    const section = lines.slice(start, end).join('\n');
    for (const name of ['parallelOp', 'parallelMax', 'parallelMin', 'parallelMean', 'parallelRMS'])
        if (!section.includes(`(ba.)${name}\``))
            fail(`basics.lib's Parallel Operators section lacks ${name}`);
    return [...lines.slice(0, first), ...ownParallelOperators.split('\n'), ...lines.slice(end)].join('\n');
}

function addBuildingBlocks(text) {
    const lines = text.split('\n');
    let last = -1;
    lines.forEach((line, i) => {
        if (/^\w+\s*=\s*library\("\w+\.lib"\);/.test(line))
            last = i;
    });
    if (last < 0)
        fail('stdfaust.lib has no environment lines');
    lines.splice(last + 1, 0, '// Added by Zelvorin: its own building blocks.', 'zvn = library("zelvorin.lib");');
    return lines.join('\n');
}

const changes = {
    stdfaust: (text) => withHeader(
        addBuildingBlocks(removeLines(text, /^\w+\s*=\s*library\("(mi|motion)\.lib"\);\s*$/, 2, 'mi/motion lines')),
        ['Removed the environments of mi.lib and motion.lib; added zvn, bound to zelvorin.lib.']),
    all: (text) => withHeader(
        removeLines(text, /^import\("(mi|motion)\.lib"\);\s*$/, 2, 'mi/motion imports'),
        ['Removed the imports of mi.lib and motion.lib.']),
    demos: (text) => withHeader(
        removeDefinitions(removeLines(text, /^\w+\s*=\s*library\("motion\.lib"\);\s*$/, 1, 'motion line'), 'dm', [
            'vital_rev_demo', 'kb_rom_rev1_demo', 'jprev_demo', 'greyhole_demo', 'shock_trigger_demo',
            'projected_gravity_demo', 'total_accel_demo', 'orientation6_demo', 'motion_wrapper_demo',
        ]),
        ['Removed the motion.lib environment and the demos vital_rev_demo, kb_rom_rev1_demo, jprev_demo,',
            'greyhole_demo and the five motion demos (shock_trigger_demo ... motion_wrapper_demo).']),
    reverbs: (text) => withHeader(
        removeDefinitions(text, 're', ['vital_rev', 'kb_rom_rev1']),
        ['Removed vital_rev and kb_rom_rev1.']),
    compressors: (text) => withHeader(
        removeDefinitions(text, 'co', [
            'ratio2strength', 'strength2ratio', 'peak_compression_gain_mono_db', 'peak_compression_gain_N_chan_db',
            'FFcompressor_N_chan', 'FBcompressor_N_chan', 'FBFFcompressor_N_chan', 'RMS_compression_gain_mono_db',
            'RMS_compression_gain_N_chan_db', 'RMS_FBFFcompressor_N_chan', 'RMS_FBcompressor_peak_limiter_N_chan',
            'peak_compression_gain_mono', 'peak_compression_gain_N_chan', 'RMS_compression_gain_mono',
            'RMS_compression_gain_N_chan', 'peak_expansion_gain_N_chan_db', 'peak_expansion_gain_mono_db',
            'expander_N_chan', 'expanderSC_N_chan', 'limiter_lad_N', 'limiter_lad_mono', 'limiter_lad_stereo',
            'limiter_lad_quad', 'limiter_lad_bw',
        ]),
        ['Removed the strength conversions, the Bart Brouns gain computers, compressors and expanders',
            '(*_N_chan, *_mono_db, *_mono) and the lookahead limiters limiter_lad_*.']),
    basics: (text) => withHeader(
        replaceParallelOperators(removeDefinitions(text, 'ba', ['processArray', 'tabulateNd'])),
        ['Removed processArray and tabulateNd; parallelOp, parallelMax, parallelMin, parallelMean and',
            'parallelRMS are replaced by balanced-tree versions.']),
};

// ---------------------------------------------------------------- round shim

// True when the text uses the identifier outside comments and string literals.
function usesIdentifier(text, identifier) {
    const isWordByte = (c) => /[A-Za-z0-9_]/.test(c);
    for (let i = 0; i < text.length;) {
        if (text.startsWith('//', i)) {
            const end = text.indexOf('\n', i);
            i = end < 0 ? text.length : end;
        } else if (text.startsWith('/*', i)) {
            const end = text.indexOf('*/', i + 2);
            i = end < 0 ? text.length : end + 2;
        } else if (text[i] === '"') {
            const end = text.indexOf('"', i + 1);
            i = end < 0 ? text.length : end + 1;
        } else if (isWordByte(text[i])) {
            let end = i;
            while (end < text.length && isWordByte(text[end]))
                ++end;
            if (text.slice(i, end) === identifier && text[i - 1] !== '.')
                return true;
            i = end;
        } else {
            ++i;
        }
    }
    return false;
}

// libfaust 2.54.9 predates the round primitive (round half away from zero).
const roundShim = [
    '// Added by Zelvorin: the compiler it links predates the round primitive.',
    'round(x) = select2(x < 0, floor(x + 0.5), ceil(x - 0.5));',
];

// Puts the shim after the file's leading comment block, before any definition.
function addRoundShim(text) {
    const lines = text.split('\n');
    let i = 0;
    let inBlock = false;
    for (; i < lines.length; ++i) {
        const line = lines[i].trim();
        if (inBlock) {
            if (line.includes('*/'))
                inBlock = false;
            continue;
        }
        if (line === '' || line.startsWith('//'))
            continue;
        if (line.startsWith('/*')) {
            inBlock = !line.includes('*/', 2);
            continue;
        }
        break;
    }
    lines.splice(i, 0, ...roundShim, '');
    return lines.join('\n');
}

// ---------------------------------------------------------------- output

function toCrlf(text) {
    return text.replace(/\r\n/g, '\n').replace(/\n/g, '\r\n');
}

// A C++ string literal per line, with octal escapes for everything outside
// printable ASCII, so the generated source compiles quickly and stays readable.
function cppLiteral(bytes) {
    const out = [];
    let line = '"';
    for (const byte of bytes) {
        if (byte === 0x5c)
            line += '\\\\';
        else if (byte === 0x22)
            line += '\\"';
        else if (byte === 0x3f)
            line += '\\?';
        else if (byte === 0x0d)
            line += '\\r';
        else if (byte === 0x0a) {
            line += '\\n"';
            out.push(line);
            line = '"';
            continue;
        } else if (byte === 0x09)
            line += '\\t';
        else if (byte >= 0x20 && byte < 0x7f)
            line += String.fromCharCode(byte);
        else
            line += '\\' + byte.toString(8).padStart(3, '0');
    }
    line += '"';
    if (line !== '""' || out.length === 0)
        out.push(line);
    return out.join('\n    ');
}

function writeIfChanged(file, content) {
    if (fs.existsSync(file) && Buffer.compare(fs.readFileSync(file), Buffer.from(content)) === 0)
        return;
    fs.writeFileSync(file, content);
}

function generateSource(entries) {
    const parts = [
        '// Generated by tools/extract-faust-libraries.js: do not edit.',
        '#include "resources/faust/FaustLibraryTexts.h"',
        '',
        'namespace',
        '{',
    ];
    entries.forEach((entry, index) => {
        parts.push(`// ${entry.fileName}`);
        parts.push(`const char text${index}[] =\n    ${cppLiteral(entry.bytes)};`);
        parts.push('');
    });
    parts.push('} // namespace', '', 'namespace zelvorin::resources', '{');
    parts.push('// Sorted by resource name.');
    parts.push(`const FaustLibraryText faustLibraryTexts[] = {`);
    entries.forEach((entry, index) => {
        parts.push(`    {"${entry.resourceName}", "${entry.fileName}", text${index}, sizeof(text${index}) - 1},`);
    });
    parts.push('};', '');
    parts.push(`const std::size_t faustLibraryTextCount = ${entries.length};`);
    parts.push('} // namespace zelvorin::resources', '');
    return parts.join('\n');
}

function main() {
    const options = parseArguments(process.argv.slice(2));
    const texts = libraryTexts(untar(verifiedTarball(options.tarball, options['sha256-file'])));
    if (!texts.has('version'))
        fail('the package has no version.lib');
    checkVersion(texts.get('version'));

    const entries = [];
    for (const stem of standardStems) {
        if (!texts.has(stem))
            fail(`the package lacks ${stem}.lib`);
        let text = texts.get(stem);
        if (changes[stem])
            text = changes[stem](text);
        if (usesIdentifier(text, 'round'))
            text = addRoundShim(text);
        entries.push({ stem, text });
    }
    const zelvorin = fs.readFileSync(options.zelvorin, 'utf8').replace(/^\uFEFF/, '');
    entries.push({ stem: 'zelvorin', text: zelvorin });

    const libraryFolder = path.join(options.out, 'libraries');
    fs.mkdirSync(libraryFolder, { recursive: true });
    for (const entry of entries) {
        entry.resourceName = `${entry.stem}_lib`;
        entry.fileName = `${entry.stem}.lib`;
        entry.bytes = Buffer.from(toCrlf(entry.text), 'utf8');
        writeIfChanged(path.join(libraryFolder, entry.fileName), entry.bytes);
    }
    entries.sort((a, b) => (a.resourceName < b.resourceName ? -1 : a.resourceName > b.resourceName ? 1 : 0));
    writeIfChanged(path.join(options.out, 'FaustLibraryTexts.cpp'), generateSource(entries));
}

main();
