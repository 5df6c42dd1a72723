// The tarvex extension: highlighting of definition files and registries,
// and tarvex-lint's checks as a language server (tarvex-lint --lsp).
'use strict';

const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');
const { isDefinitionFile } = require('./associate');

let client = null;

function settings() {
  return vscode.workspace.getConfiguration('tarvex');
}

async function startServer(context) {
  const command = settings().get('lintPath') || 'tarvex-lint';
  const serverOptions = {
    command,
    args: ['--lsp'],
    transport: TransportKind.stdio,
  };
  const clientOptions = {
    documentSelector: [
      { scheme: 'file', language: 'tarvex' },
      { scheme: 'file', language: 'tarvex-registry' },
      { scheme: 'untitled', language: 'tarvex' },
    ],
    // A registry edit or a checkout changes what every file means.
    synchronize: {
      // The server takes tarvex.registry, .baseline and the rest from here,
      // over the project's .tarvex-lint.
      configurationSection: 'tarvex',
      fileEvents: vscode.workspace.createFileSystemWatcher(
        '**/{*.err,tarvex_t,tarvex_t.loc,.tarvex-lint}'),
    },
  };
  client = new LanguageClient('tarvex', 'tarvex-lint', serverOptions,
                              clientOptions);
  context.subscriptions.push(client);
  try {
    await client.start();
  } catch (err) {
    vscode.window.showErrorMessage(
      `tarvex: cannot start '${command} --lsp' (the setting tarvex.lintPath): ${err.message}`);
  }
}

async function restartServer(context) {
  if (client) {
    const old = client;
    client = null;
    await old.stop().catch(() => {});
  }
  await startServer(context);
}

// A .err file opened as plain text becomes a definition file where it is
// one (see associate.js).
function associate(document) {
  if (!settings().get('associateErrFiles')) return;
  if (document.uri.scheme !== 'file' || document.languageId === 'tarvex')
    return;
  const folder = vscode.workspace.getWorkspaceFolder(document.uri);
  const firstLine = document.lineCount > 0 ? document.lineAt(0).text : '';
  if (isDefinitionFile(document.uri.fsPath, firstLine,
                       folder ? folder.uri.fsPath : null))
    vscode.languages.setTextDocumentLanguage(document, 'tarvex');
}

async function activate(context) {
  context.subscriptions.push(
    vscode.commands.registerCommand('tarvex.restartServer',
                                    () => restartServer(context)),
    vscode.workspace.onDidOpenTextDocument(associate),
    vscode.workspace.onDidChangeConfiguration((e) => {
      if (e.affectsConfiguration('tarvex.lintPath')) restartServer(context);
    }));
  vscode.workspace.textDocuments.forEach(associate);
  await startServer(context);
}

async function deactivate() {
  if (client) await client.stop();
}

module.exports = { activate, deactivate };
