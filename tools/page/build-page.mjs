#!/usr/bin/env node
// Builds the editor page: one HTML document with every script, style sheet,
// font and picture inline, and the C++ source that carries it in base64.
//
//   node build-page.mjs --src DIR --html OUT.html --cpp OUT.cpp [--max-bytes N]
//
// The document is src/index.html with each <script src>, <link rel=stylesheet>
// and <img src> replaced by the file it names (paths relative to the file that
// names them; the pinned libraries are in ../node_modules). Inside style
// sheets every url(...) becomes a data URL. Source-map comments are removed.
// A <script> with the attribute data-join-previous is appended to the script
// before it, so two files load as one script.
//
// The build fails, naming the place, when:
// - a named file is missing;
// - anything is left that the web view would fetch: a src or href other than
//   a data URL or an in-page "#" link, a url(...) that is not a data URL, an
//   @import, a <link> element;
// - a script holds "</script" (it would end the element early);
// - the decoded page is larger than --max-bytes (default 1900000: the Windows
//   web view refuses an HTML string of 2 MB or more).
//
// Output: the HTML file (for the page tests) and a C++ file defining
// kEmbeddedPageBase64 (a char array: the base64 text and a closing zero) and
// kEmbeddedPageSize (the page's bytes plus one, the decode buffer's size).
import fs from 'node:fs';
import path from 'node:path';

function fail(message) {
  process.stderr.write(`build-page: ${message}\n`);
  process.exit(1);
}

function parseArgs(argv) {
  const args = { maxBytes: 1900000 };
  for (let i = 2; i < argv.length; i += 2) {
    const key = argv[i];
    const value = argv[i + 1];
    if (value === undefined) fail(`${key} needs a value`);
    if (key === '--src') args.src = value;
    else if (key === '--html') args.html = value;
    else if (key === '--cpp') args.cpp = value;
    else if (key === '--max-bytes') args.maxBytes = Number(value);
    else fail(`unknown option ${key}`);
  }
  if (!args.src || !args.html || !args.cpp) fail('usage: --src DIR --html OUT.html --cpp OUT.cpp [--max-bytes N]');
  return args;
}

function cannotRead(file, from, e) {
  const hint = file.includes('node_modules') ? ' (the pinned libraries come with scripts/setup)' : '';
  fail(`${from}: cannot read ${file} (${e.code || e.message})${hint}`);
}

function readText(file, from) {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch (e) {
    cannotRead(file, from, e);
  }
}

function readBytes(file, from) {
  try {
    return fs.readFileSync(file);
  } catch (e) {
    cannotRead(file, from, e);
  }
}

const kMimeTypes = {
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
};

function dataUrl(file, from) {
  const type = kMimeTypes[path.extname(file).toLowerCase()];
  if (!type) fail(`${from}: no known type for ${file}`);
  return `data:${type};base64,${readBytes(file, from).toString('base64')}`;
}

// Strips "?query" and "#hash" that font URLs of libraries carry.
function localPath(ref, baseDir) {
  return path.resolve(baseDir, ref.replace(/[?#].*$/, ''));
}

function stripSourceMaps(text) {
  return text
    .replace(/^[ \t]*\/\/[#@] sourceMappingURL=.*$/gm, '')
    .replace(/\/\*[#@] sourceMappingURL=[^*]*\*\//g, '');
}

// A @font-face lists alternatives in its src; every web view the page runs in
// takes the first (WOFF2 or WOFF), so only that one is inlined.
function firstFontSource(css) {
  return css.replace(/@font-face\s*\{[^}]*\}/g, (block) =>
    block.replace(/(src\s*:\s*)([^;}]*)/, (all, head, list) => {
      const first = list.match(/url\([^)]*\)\s*(format\([^)]*\))?/);
      return first ? head + first[0] : all;
    }));
}

function inlineCss(css, file) {
  const dir = path.dirname(file);
  if (/@import\b/i.test(css)) fail(`${file}: @import is not inlined; link the style sheet from index.html`);
  css = firstFontSource(stripSourceMaps(css));
  return css.replace(/url\(\s*(['"]?)([^'")]*)\1\s*\)/g, (all, quote, ref) => {
    if (ref.startsWith('data:')) return all;
    return `url("${dataUrl(localPath(ref, dir), file)}")`;
  });
}

function attr(tag, name) {
  const m = tag.match(new RegExp(`\\s${name}\\s*=\\s*("([^"]*)"|'([^']*)')`, 'i'));
  return m ? (m[2] !== undefined ? m[2] : m[3]) : null;
}

function buildHtml(srcDir) {
  const indexFile = path.join(srcDir, 'index.html');
  let html = readText(indexFile, 'page');

  // Own inline styles, then linked style sheets and pictures; scripts last, so
  // nothing inside a library's code is taken for markup.
  html = html.replace(/(<style\b[^>]*>)([\s\S]*?)(<\/style>)/gi, (all, open, css, close) =>
    open + inlineCss(css, indexFile) + close);

  // Style sheets.
  html = html.replace(/<link\b[^>]*>/gi, (tag) => {
    if ((attr(tag, 'rel') || '').toLowerCase() !== 'stylesheet') return tag;
    const href = attr(tag, 'href');
    if (!href) fail(`${indexFile}: stylesheet link without href`);
    const file = path.resolve(srcDir, href);
    return `<style>\n${inlineCss(readText(file, indexFile), file).replace(/\s+$/, '')}\n</style>`;
  });

  // Pictures.
  html = html.replace(/(<img\b[^>]*\ssrc\s*=\s*)("([^"]*)"|'([^']*)')/gi, (all, head, q, d, s) => {
    const ref = d !== undefined ? d : s;
    if (ref.startsWith('data:')) return all;
    return `${head}"${dataUrl(path.resolve(srcDir, ref), indexFile)}"`;
  });

  // Scripts: <script src="..."></script>, optionally joined to the one before.
  const scripts = [];
  html = html.replace(/<script\b([^>]*)>\s*<\/script>/gi, (all, attrs) => {
    const src = attr(all, 'src');
    if (src === null) return all;
    let code = stripSourceMaps(readText(path.resolve(srcDir, src), indexFile)).replace(/\s+$/, '');
    if (/<\/script/i.test(code)) fail(`${src}: holds "</script", which would end its element early`);
    if (/\sdata-join-previous\b/i.test(attrs)) {
      if (!scripts.length) fail(`${src}: data-join-previous without a script before it`);
      scripts[scripts.length - 1].code += `\n;\n${code}`;
      return '';
    }
    scripts.push({ code });
    return `\u0000script${scripts.length - 1}\u0000`;
  });
  html = html.replace(/\u0000script(\d+)\u0000/g, (all, i) => `<script>\n${scripts[Number(i)].code}\n</script>`);

  return html;
}

// Everything outside scripts must reference nothing the web view would fetch.
function checkSelfContained(html) {
  const problems = [];
  const outsideScripts = html.replace(/<script\b[^>]*>[\s\S]*?<\/script>/gi, (s) => {
    const open = s.match(/^<script\b[^>]*>/i)[0];
    if (attr(open, 'src') !== null) problems.push(`script with src: ${open}`);
    return '<script></script>';
  });
  const markup = outsideScripts.replace(/<style\b[^>]*>[\s\S]*?<\/style>/gi, '<style></style>');
  const styles = [...outsideScripts.matchAll(/<style\b[^>]*>([\s\S]*?)<\/style>/gi)].map((m) => m[1]);
  styles.push(...[...markup.matchAll(/\sstyle\s*=\s*("([^"]*)"|'([^']*)')/gi)].map((m) => m[2] ?? m[3]));

  for (const m of markup.matchAll(/<link\b[^>]*>/gi)) problems.push(`link element: ${m[0]}`);
  for (const m of markup.matchAll(/\s(src|href|srcset|poster|data|action|xlink:href)\s*=\s*("([^"]*)"|'([^']*)')/gi)) {
    const value = (m[3] ?? m[4]).trim();
    if (value.startsWith('data:')) continue;
    if (m[1].toLowerCase() === 'href' && value.startsWith('#')) continue;
    problems.push(`${m[1]}="${value.slice(0, 80)}"`);
  }
  for (const css of styles) {
    if (/@import\b/i.test(css)) problems.push('@import in a style sheet');
    for (const m of css.matchAll(/url\(\s*(['"]?)([^'")]*)\1\s*\)/gi))
      if (!m[2].trim().startsWith('data:')) problems.push(`url(${m[2].slice(0, 80)})`);
  }
  if (!html.startsWith('<!DOCTYPE html>')) problems.push('the page does not begin with <!DOCTYPE html>');
  if (problems.length) fail(`references left that are not inline:\n  ${problems.join('\n  ')}`);
}

function write(file, text) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
}

// The base64 text as a char array: a string literal of 1.8 MB is beyond what
// compilers promise to take (C++ guarantees 65536 characters).
function cppSource(bytes) {
  const b64 = Buffer.from(bytes).toString('base64');
  const lines = [];
  const perLine = 32;
  for (let i = 0; i < b64.length; i += perLine) {
    const codes = [];
    for (let j = i; j < Math.min(i + perLine, b64.length); ++j) codes.push(b64.charCodeAt(j));
    lines.push(codes.join(','));
  }
  lines.push('0');
  return [
    '// Generated by tools/page/build-page.mjs from plugin/webui/page/src. Do not edit.',
    '#include "EmbeddedPage.h"',
    '',
    `// ${bytes.length} bytes of HTML as ${b64.length} characters of base64, then a zero.`,
    `extern const char kEmbeddedPageBase64[${b64.length + 1}] = {`,
    lines.join(',\n'),
    '};',
    `extern const size_t kEmbeddedPageBase64Length = ${b64.length};`,
    `extern const size_t kEmbeddedPageSize = ${bytes.length + 1};`,
    '',
  ].join('\n');
}

const args = parseArgs(process.argv);
const html = buildHtml(path.resolve(args.src));
checkSelfContained(html);
const bytes = Buffer.from(html, 'utf8');
if (bytes.length > args.maxBytes)
  fail(`the page is ${bytes.length} bytes, more than the ${args.maxBytes} the web views take`);
write(args.html, html);
write(args.cpp, cppSource(bytes));
