// The benchmark programs of ScriptBench.cpp written in JavaScript, for
// `node --jitless`: prints "name milliseconds-per-run" lines.
'use strict';
function loop(n) { let s = 0; for (let i = 0; i < n; i++) { s = s + i % 7; } return s; }
function add(a, b) { return a + b; }
function calls(n) { let s = 0; for (let i = 0; i < n; i++) { s = add(s, i); } return s; }
function methods(n) { const o = { add: add }; let s = 0; for (let i = 0; i < n; i++) { s = o.add(s, i); } return s; }
function props(n) { const o = { x: 0, y: 0 }; for (let i = 0; i < n; i++) { o.x = o.x + 1; o.y = o.x * 2; } return o.y; }
function strings(n) {
  let s = '';
  let total = 0;
  for (let i = 0; i < n; i++) { s = s + 'ab'; if (s.length > 1000) { total = total + s.length; s = ''; } }
  return total;
}
function arrays(n) {
  const a = [];
  for (let i = 0; i < n; i++) { a[i] = i * 2; }
  let s = 0;
  for (let i = 0; i < n; i++) { s = s + a[i]; }
  return s;
}
const programs = [['Loop', loop, 1000000], ['Calls', calls, 200000], ['Methods', methods, 200000],
                  ['Properties', props, 300000], ['Strings', strings, 100000], ['Arrays', arrays, 200000]];
for (const [name, fn, n] of programs) {
  fn(n);
  const times = [];
  for (let k = 0; k < 7; k++) {
    const t0 = process.hrtime.bigint();
    fn(n);
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  times.sort((a, b) => a - b);
  console.log(name + ' ' + times[3].toFixed(3));
}
