// Whole debug sessions with tevix-run --dap, driven by the debug adapter
// client library, on programs built with tevix build --debug-info.
'use strict';
const { test, before, beforeEach, afterEach } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const buildDir = process.env.TEVIX_BUILD_DIR || path.join(__dirname, '..', '..', 'build');
const tevix = path.join(buildDir, 'tevix');
const tevixRun = path.join(buildDir, 'tevix-run');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tevix-dap-'));

// Copies a program into the scratch folder and builds it there.
function build(name) {
  const source = path.join(work, `${name}.tvx`);
  fs.copyFileSync(path.join(__dirname, 'programs', `${name}.tvx`), source);
  const prg = path.join(work, `${name}.prg`);
  const info = path.join(work, `${name}.json`);
  execFileSync(tevix, ['build', '-i', source, '-o', prg, '--debug-info', info], { cwd: work, stdio: 'ignore' });
  return { source, prg, info };
}

let loop, crash, dc;
before(() => {
  loop = build('loop');
  crash = build('crash');
});
beforeEach(() => {
  dc = new DebugClient(tevixRun, '--dap', 'tevix');
  dc.defaultTimeout = 10000;
  return dc.start();
});
afterEach(() => dc.stop());

function launchArgs(p, extra = {}) {
  return { program: p.prg, debugInfo: p.info, ...extra };
}

async function variables(frameId, scopeName) {
  const scopes = await dc.scopesRequest({ frameId });
  const scope = scopes.body.scopes.find(s => s.name === scopeName);
  const vars = await dc.variablesRequest({ variablesReference: scope.variablesReference });
  return Object.fromEntries(vars.body.variables.map(v => [v.name, v]));
}

async function stopAfter(request, reason, line) {
  const stopped = dc.assertStoppedLocation(reason, { path: loop.source, line });
  await request();
  return stopped;
}

test('a breakpoint on a line without code moves to the next line with code', async () => {
  // Line 8 declares a local; the FUNC's first code is on line 9.
  await dc.hitBreakpoint(launchArgs(loop), { path: loop.source, line: 8 }, { path: loop.source, line: 9 },
                         { path: loop.source, line: 9, verified: true });
  const trace = await dc.stackTraceRequest({ threadId: 1 });
  assert.deepStrictEqual(trace.body.stackFrames.map(f => [f.name, f.line]),
                         [['add', 9], ['loop', 15], ['(top level)', 19]]);
  const locals = await variables(0, 'Locals');
  assert.deepStrictEqual(Object.keys(locals).sort(), ['a', 'b', 'r', 'tmp']);
  assert.strictEqual(locals.a.value, '1 ($01)');
  assert.strictEqual(locals.b.value, '3 ($03)');
  const globals = await variables(0, 'Globals');
  assert.strictEqual(globals.total.value, '0 ($0000)');
  assert.strictEqual(globals.i.value, '1 ($01)');
  const regs = await variables(0, 'Registers');
  assert.strictEqual(regs.PC.value, trace.body.stackFrames[0].instructionPointerReference.replace('0x', '$'));
});

test('a conditional and a hit-count breakpoint', async () => {
  await Promise.all([
    dc.waitForEvent('initialized').then(() => dc.setBreakpointsRequest({
      source: { path: loop.source },
      breakpoints: [{ line: 9, condition: 'a == 4' }],
    })).then(() => dc.configurationDoneRequest()),
    dc.launch(launchArgs(loop)),
    dc.assertStoppedLocation('breakpoint', { line: 9 }),
  ]);
  assert.strictEqual((await dc.evaluateRequest({ expression: 'a', frameId: 0 })).body.result, '4 ($04)');
  await dc.setBreakpointsRequest({ source: { path: loop.source }, breakpoints: [{ line: 11, hitCondition: '2' }] });
  // Line 11 ran once more in this call (the 4th); the 2nd hit is in the 5th call.
  await stopAfter(() => dc.continueRequest({ threadId: 1 }), 'breakpoint', 11);
  assert.strictEqual((await dc.evaluateRequest({ expression: 'add_a' })).body.result, '5 ($05)');
});

test('step over, into and out', async () => {
  await dc.hitBreakpoint(launchArgs(loop), { path: loop.source, line: 15 });
  await dc.setBreakpointsRequest({ source: { path: loop.source }, breakpoints: [] });
  // Over: the call counts as one line.
  await stopAfter(() => dc.nextRequest({ threadId: 1 }), 'step', 16);
  await stopAfter(() => dc.nextRequest({ threadId: 1 }), 'step', 15);
  // Into the FUNC, then a line inside it.
  await stopAfter(() => dc.stepInRequest({ threadId: 1 }), 'step', 9);
  await stopAfter(() => dc.nextRequest({ threadId: 1 }), 'step', 10);
  // Out: to the caller's next line.
  await stopAfter(() => dc.stepOutRequest({ threadId: 1 }), 'step', 16);
  const trace = await dc.stackTraceRequest({ threadId: 1 });
  assert.deepStrictEqual(trace.body.stackFrames.map(f => f.name), ['loop', '(top level)']);
});

test('variables are writable and the program sees the new value', async () => {
  await dc.hitBreakpoint(launchArgs(loop), { path: loop.source, line: 11 });
  const scopes = await dc.scopesRequest({ frameId: 0 });
  const locals = scopes.body.scopes.find(s => s.name === 'Locals').variablesReference;
  const set = await dc.setVariableRequest({ variablesReference: locals, name: 'tmp', value: '200' });
  assert.strictEqual(set.body.value, '200 ($c8)');
  await dc.setBreakpointsRequest({ source: { path: loop.source }, breakpoints: [{ line: 16 }] });
  await stopAfter(() => dc.continueRequest({ threadId: 1 }), 'breakpoint', 16);
  assert.strictEqual((await variables(0, 'Globals')).total.value, '200 ($00c8)');
  const globals = (await dc.scopesRequest({ frameId: 0 })).body.scopes.find(s => s.name === 'Globals');
  await assert.rejects(dc.setVariableRequest({ variablesReference: globals.variablesReference, name: 'g', value: '300' }),
                       /g is a BYTE: 300 does not fit/);
});

test('memory, disassembly and evaluation of an address', async () => {
  await dc.hitBreakpoint(launchArgs(loop), { path: loop.source, line: 9 });
  const g = await dc.evaluateRequest({ expression: 'g' });
  const addr = g.body.memoryReference;
  await dc.customRequest('writeMemory', { memoryReference: addr, data: Buffer.from([42]).toString('base64') });
  const read = await dc.customRequest('readMemory', { memoryReference: addr, count: 1 });
  assert.deepStrictEqual([...Buffer.from(read.body.data, 'base64')], [42]);
  assert.strictEqual((await dc.evaluateRequest({ expression: '$' + addr.slice(2) })).body.result, '42 ($2a)');
  const trace = await dc.stackTraceRequest({ threadId: 1 });
  const pc = trace.body.stackFrames[0].instructionPointerReference;
  const dis = await dc.customRequest('disassemble', { memoryReference: pc, instructionOffset: -1, instructionCount: 3 });
  const ins = dis.body.instructions;
  assert.strictEqual(ins[1].address, pc);
  assert.match(ins[1].instruction, /^lda \$[0-9a-f]{4}$/);  // tmp = a
  assert.strictEqual(ins[1].line, 9);
  await assert.rejects(dc.evaluateRequest({ expression: 'nosuchname' }), /cannot evaluate "nosuchname"/);
});

test('stop on entry, output events and the exit code', async () => {
  await Promise.all([
    dc.configurationSequence(),
    dc.launch(launchArgs(loop, { stopOnEntry: true })),
    dc.waitForEvent('stopped').then(e => assert.strictEqual(e.body.reason, 'entry')),
  ]);
  await Promise.all([
    dc.continueRequest({ threadId: 1 }),
    dc.assertOutput('stdout', 'DONE'),
    dc.waitForEvent('exited').then(e => assert.strictEqual(e.body.exitCode, 0)),
    dc.waitForEvent('terminated'),
  ]);
});

test('a BRK stops at its line with the reason; going on ends the run with exit code 4', async () => {
  const stopped = dc.waitForEvent('stopped');
  await Promise.all([dc.configurationSequence(), dc.launch(launchArgs(crash))]);
  const event = await stopped;
  assert.strictEqual(event.body.reason, 'exception');
  assert.match(event.body.text, /^BRK at \$[0-9a-f]{4}$/);
  const trace = await dc.stackTraceRequest({ threadId: 1 });
  assert.strictEqual(trace.body.stackFrames[0].line, 7);
  assert.strictEqual((await variables(0, 'Globals')).n.value, '9 ($09)');
  await Promise.all([
    dc.continueRequest({ threadId: 1 }),
    dc.waitForEvent('exited').then(e => assert.strictEqual(e.body.exitCode, 4)),
  ]);
});

test('bad launch arguments get clear errors', async () => {
  await dc.initializeRequest();
  await assert.rejects(dc.launchRequest({ program: path.join(work, 'missing.prg'), debugInfo: loop.info }),
                       /launch: cannot open program ".*missing.prg"/);
  await assert.rejects(dc.launchRequest({ program: crash.prg, debugInfo: loop.info }),
                       /debug information from another build of the program/);
  await assert.rejects(dc.launchRequest({ program: loop.prg }), /"debugInfo" .* is missing/);
});
