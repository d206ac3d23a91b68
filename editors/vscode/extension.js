// Starts kavrell-lsp for KAVRELL documents; everything else is declared in package.json.
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

function activate() {
  const command = vscode.workspace.getConfiguration('kavrell').get('serverPath', 'kavrell-lsp');
  client = new LanguageClient(
    'kavrell', 'KAVRELL', { command },
    { documentSelector: [{ scheme: 'file', language: 'kavrell' }] });
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
