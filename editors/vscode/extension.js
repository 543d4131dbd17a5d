// The tevix extension: starts the language server (`tevix lsp`) for .tvx
// files, serves the debugger through `tevix-run --dap`, and provides the
// task that builds the current program with debug information first.
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

function setting(name, fallback) {
  const value = vscode.workspace.getConfiguration('tevix').get(name);
  return value && value.length > 0 ? value : fallback;
}

// "tevix: build with debug information": tevix build -i FILE -o FILE.prg --debug-info FILE.json
function buildTask(definition) {
  const file = definition.file || '${file}';
  const output = definition.output || '${fileDirname}/${fileBasenameNoExtension}.prg';
  const debugInfo = definition.debugInfo || '${fileDirname}/${fileBasenameNoExtension}.json';
  const task = new vscode.Task(
    definition, vscode.TaskScope.Workspace, 'build with debug information', 'tevix',
    new vscode.ProcessExecution(setting('path', 'tevix'),
      ['build', '-i', file, '-o', output, '--debug-info', debugInfo]),
    []);
  task.group = vscode.TaskGroup.Build;
  return task;
}

function activate(context) {
  client = new LanguageClient('tevix', 'tevix language server',
    { command: setting('path', 'tevix'), args: ['lsp'] },
    { documentSelector: [{ scheme: 'file', language: 'tevix' }] });
  client.start();

  context.subscriptions.push(vscode.tasks.registerTaskProvider('tevix', {
    provideTasks: () => [buildTask({ type: 'tevix', file: '${file}' })],
    resolveTask: (task) => (task.definition.file ? buildTask(task.definition) : undefined),
  }));

  context.subscriptions.push(vscode.debug.registerDebugAdapterDescriptorFactory('tevix', {
    createDebugAdapterDescriptor: () => new vscode.DebugAdapterExecutable(setting('runPath', 'tevix-run'), ['--dap']),
  }));

  // F5 on a .tvx file without a launch.json: build it, then debug it.
  context.subscriptions.push(vscode.debug.registerDebugConfigurationProvider('tevix', {
    resolveDebugConfiguration(folder, config) {
      if (!config.type && !config.request && !config.name) {
        const editor = vscode.window.activeTextEditor;
        if (!editor || editor.document.languageId !== 'tevix') return config;
        Object.assign(config, {
          type: 'tevix', request: 'launch', name: 'Build and debug the current program',
          program: '${fileDirname}/${fileBasenameNoExtension}.prg',
          debugInfo: '${fileDirname}/${fileBasenameNoExtension}.json',
          stopOnEntry: true, preLaunchTask: 'tevix: build with debug information',
        });
      }
      return config;
    },
  }));
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
